#pragma once

#include <cstdint>

#include "native/engine/program_folders.h"
#include "native/platform/clock.h"
#include "native/platform/process_env.h"
#include "native/platform/service_manager.h"

namespace ferrowyn {

struct ServiceInstallDeps {
  ServiceManager& manager;
  ProcessEnv& env;  // the program's own image path
  ProgramFolders& folders;
  Clock& clock;
};

// Installs and starts the TUN service (install true), or stops and removes it (false). Only the
// program installed in InstallRoot may do it (5 otherwise). Returns a Windows error number:
// 0 installed and running / removed / nothing to remove; 1053 the service did not stop in
// 20 s (it stays registered); 1062 it did not reach running and gave no exit code; the service's
// own exit code when it stopped during its start; a failing manager call's error.
uint32_t InstallTunService(bool install, ServiceInstallDeps& deps);

}  // namespace ferrowyn
