#pragma once

#include <optional>
#include <string>

namespace ferrowyn::standin {

// The engine's home folder (-d) must hold geoip.dat and geosite.dat, as the real engine needs
// them for its GEOIP and GEOSITE rules. Returns the name of the first missing file, if any.
std::optional<std::string> MissingGeoFile(const std::string& home_dir);

}  // namespace ferrowyn::standin
