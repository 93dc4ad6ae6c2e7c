#pragma once

#include <string>

#include "native/engine/vpn_runtime_platform.h"
#include "native/platform/clock.h"
#include "native/platform/process_env.h"

namespace ferrowyn {

// What the service program takes from its build. The shipped program takes the build's values
// and the machine's clock; the test build of the program lets its environment move the exit
// probe (to a local test server) and speed up its clock, so those variables have no effect on
// the shipped program.

// The engine settings the service runs with.
VpnRuntimeSettings ServiceRuntimeSettings(ProcessEnv& env);

// The clock of the install and remove waits and of the session supervision.
Clock& ServiceProgramClock(ProcessEnv& env);

// The name of the pipe the service serves.
std::string ServiceTunPipeName(ProcessEnv& env);

}  // namespace ferrowyn
