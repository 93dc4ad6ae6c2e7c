#pragma once

#include <string>
#include <vector>

#include "native/engine/vpn_runtime_platform.h"

namespace ferrowyn {

// The normal start once the instance is ours and the watcher runs: the QApplication, the main
// window hosting the UI application from the folder "data" beside the executable (given the
// argument list as its entry arguments) with an engine of these settings, and the event loop
// until the window is closed for good. 0 then; 1 when the window or the UI application cannot
// be created.
int RunMainWindowLoop(int& argc, char** argv, const std::vector<std::string>& arguments,
                      const VpnRuntimeSettings& engine_settings);

}  // namespace ferrowyn
