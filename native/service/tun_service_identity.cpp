/*
 * Builds an installed program's path, adding the platform's suffix before the join and giving no
 * path at all for an unknown root.
 */
#include "native/service/tun_service_identity.h"

#include "native/engine/path_join.h"
#include "native/platform/process_env.h"

namespace ferrowyn {

std::string InstalledProgramPath(const std::string& install_root, std::string_view program) {
  if (install_root.empty()) {
    return "";
  }
  return JoinPath(install_root, std::string(program) + std::string(ExecutableSuffix()));
}

}  // namespace ferrowyn
