#pragma once

#include <cstdint>

#include "native/platform/service_host.h"
#include "native/service/install_tun_service.h"

namespace ferrowyn {

// The program's entry: the command-line tail "--install" or "--remove" exactly (case and blanks
// count) installs or removes the service; anything else hands the service main to the
// dispatcher. Returns the process exit code, a Windows error number.
uint32_t RunTunServiceProgram(ServiceInstallDeps& install_deps, const ServiceMain& service_main);

}  // namespace ferrowyn
