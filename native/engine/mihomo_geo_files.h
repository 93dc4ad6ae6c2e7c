#pragma once

#include <string>

#include "native/engine/runtime_result.h"

namespace ferrowyn {

// mihomo needs geoip.dat and geosite.dat beside its executable: success, or
// "mihomo_geo_missing".
RuntimeResult CheckGeoFiles(const std::string& mihomo_path);

}  // namespace ferrowyn
