/*
 * Gives the service default engine settings, the system clock and the built-in pipe name, ignoring
 * the environment.
 */
#include "native/service/service_program_settings.h"

#include "native/engine/tun_protocol.h"

namespace ferrowyn {

VpnRuntimeSettings ServiceRuntimeSettings(ProcessEnv&) { return VpnRuntimeSettings(); }

Clock& ServiceProgramClock(ProcessEnv&) { return SystemClock(); }

std::string ServiceTunPipeName(ProcessEnv&) { return std::string(kTunPipeName); }

}  // namespace ferrowyn
