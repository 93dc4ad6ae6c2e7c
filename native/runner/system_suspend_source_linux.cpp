#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "native/runner/logind_suspend_source_linux.h"
#include "native/runner/suspend_source.h"

namespace ferrowyn {
namespace {

// Where the bus library looks for the system bus: the variable's address, else its socket.
bool SystemBusMayExist() {
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  struct stat info {};
  return stat("/run/dbus/system_bus_socket", &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

std::unique_ptr<SuspendSource> CreateSystemSuspendSource() {
  // No system bus, as in CI: nothing to listen to, and no bus thread started for nothing.
  if (!SystemBusMayExist()) return nullptr;
  return std::make_unique<LogindSuspendSource>();
}

}  // namespace ferrowyn
