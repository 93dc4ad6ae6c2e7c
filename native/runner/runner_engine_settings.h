#pragma once

#include "native/engine/vpn_runtime_platform.h"

namespace ferrowyn {

// The engine settings the program runs with: the build's. The test build of the program links
// its own definition, so that the exit probe can reach a local server.
VpnRuntimeSettings RunnerEngineSettings();

}  // namespace ferrowyn
