#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "tools/provider-devserver/src/store/state_store.h"

namespace ferrowyn::devserver {

// Seeds the state from the fixture JSON (format in the README). Times in the fixture are relative
// to now ("expires_in_days", "created_days_ago"), so a fixture never goes stale. Plain passwords
// are hashed here and not kept. On a malformed fixture: none, with the reason in error.
std::optional<State> BuildStateFromFixture(const nlohmann::json& fixture, TimePoint now,
                                           std::string& error);

// Reads and parses a fixture file; none with the reason in error.
std::optional<nlohmann::json> ReadFixtureFile(const std::string& path, std::string& error);

}  // namespace ferrowyn::devserver
