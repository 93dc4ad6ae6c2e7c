/*
 * Compares the whole command-line tail with two fixed texts, so a tail of "--install" plus a
 * trailing blank goes to the dispatcher and installs nothing.
 */
#include "native/service/tun_service_program.h"

#include <string>

#include "native/engine/tun_protocol.h"

namespace ferrowyn {

uint32_t RunTunServiceProgram(ServiceInstallDeps& install_deps, const ServiceMain& service_main) {
  const std::string tail = install_deps.env.CommandLineTail();
  if (tail == "--install") {
    return InstallTunService(true, install_deps);
  }
  if (tail == "--remove") {
    return InstallTunService(false, install_deps);
  }
  return RunServiceDispatcher(std::string(kTunServiceName), service_main, install_deps.env);
}

}  // namespace ferrowyn
