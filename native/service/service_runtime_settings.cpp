/*
 * Gives the service default engine settings whatever the environment holds.
 */
#include "native/service/service_runtime_settings.h"

namespace ferrowyn {

VpnRuntimeSettings ServiceRuntimeSettings(ProcessEnv&) { return VpnRuntimeSettings(); }

}  // namespace ferrowyn
