/*
 * Gathers the build's DNS and routing constants in one object, created on first use and then
 * shared.
 */
#include "native/engine/mihomo_config_settings.h"

#include "native/engine/mihomo_build_settings.h"

namespace ferrowyn {

const MihomoConfigSettings& BuildMihomoConfigSettings() {
  static const MihomoConfigSettings settings{build::kSmartProxySuffixes, build::kDohResolverUrl};
  return settings;
}

}  // namespace ferrowyn
