#pragma once

#include "native/engine/vpn_runtime_platform.h"
#include "native/platform/process_env.h"

namespace ferrowyn {

// The engine settings the service runs with. The shipped program takes the build's; the test
// build of the program lets the environment point the exit probe elsewhere (a local test
// server), so the variable has no effect on the shipped program.
VpnRuntimeSettings ServiceRuntimeSettings(ProcessEnv& env);

}  // namespace ferrowyn
