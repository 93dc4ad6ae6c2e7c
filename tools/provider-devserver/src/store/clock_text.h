#pragma once

#include <chrono>
#include <string>

namespace ferrowyn::devserver {

using TimePoint = std::chrono::system_clock::time_point;

// UTC ISO 8601 with milliseconds and "Z", for example 2025-01-31T08:00:00.000Z.
std::string IsoUtc(TimePoint when);

}  // namespace ferrowyn::devserver
