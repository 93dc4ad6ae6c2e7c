/*
 * Looks for the geo data in the folder of the given executable, which the launch options also pass
 * to mihomo with "-d". One absent file is enough to fail.
 */
#include "native/engine/mihomo_geo_files.h"

#include "native/engine/path_exists.h"
#include "native/engine/path_join.h"

namespace ferrowyn {

RuntimeResult CheckGeoFiles(const std::string& mihomo_path) {
  const std::string folder = DirectoryPart(mihomo_path);
  if (!PathExists(JoinPath(folder, "geoip.dat")) || !PathExists(JoinPath(folder, "geosite.dat"))) {
    return ErrorResult("mihomo_geo_missing", "Mihomo geoip.dat and geosite.dat are required.");
  }
  return SuccessResult();
}

}  // namespace ferrowyn
