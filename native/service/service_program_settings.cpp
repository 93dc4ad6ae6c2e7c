#include "native/service/service_program_settings.h"

namespace ferrowyn {

VpnRuntimeSettings ServiceRuntimeSettings(ProcessEnv&) { return VpnRuntimeSettings(); }

Clock& ServiceProgramClock(ProcessEnv&) { return SystemClock(); }

}  // namespace ferrowyn
