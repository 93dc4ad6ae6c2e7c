#include "tools/mihomo-standin/geo_files.h"

#include <sys/stat.h>

namespace ferrowyn::standin {

std::optional<std::string> MissingGeoFile(const std::string& home_dir) {
  for (const char* name : {"geoip.dat", "geosite.dat"}) {
    const std::string path = home_dir + "/" + name;
    struct stat info {};
    // Any kind of entry counts, following links: the same existence test the client makes.
    if (::stat(path.c_str(), &info) != 0) {
      return std::string(name);
    }
  }
  return std::nullopt;
}

}  // namespace ferrowyn::standin
