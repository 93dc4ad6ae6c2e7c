/*
 * Converts the build's probe constants into one settings object, made on the first call and shared
 * by later ones.
 */
#include "native/engine/exit_probe_settings.h"

#include "native/engine/exit_probe_build_settings.h"

namespace ferrowyn {

const ExitProbeSettings& BuildExitProbeSettings() {
  static const ExitProbeSettings settings{std::string(build::kExitProbeHost), build::kExitProbePort,
                                          std::string(build::kExitProbeCaBundle)};
  return settings;
}

}  // namespace ferrowyn
