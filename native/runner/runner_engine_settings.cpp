/*
 * Returns value-initialised settings, so nothing is configured at this point.
 */
#include "native/runner/runner_engine_settings.h"

namespace ferrowyn {

VpnRuntimeSettings RunnerEngineSettings() { return VpnRuntimeSettings(); }

}  // namespace ferrowyn
