#pragma once

#include <string>
#include <vector>

#include "native/engine/mihomo_config_settings.h"

namespace ferrowyn {

// The rule list of a routing mode. Global: everything through the proxy. Smart: the suffix table
// through the proxy, private, Chinese sites and Chinese addresses direct, the rest proxied.
std::vector<std::string> BuildMihomoRules(
    bool global, const MihomoConfigSettings& settings = BuildMihomoConfigSettings());

}  // namespace ferrowyn
