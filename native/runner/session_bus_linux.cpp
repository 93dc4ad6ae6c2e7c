#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "native/runner/session_bus.h"

namespace ferrowyn {
namespace {

bool SessionBusMayExist() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  // Without the variable the bus library takes the session's socket in the runtime folder.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  struct stat info {};
  return stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

void MarkAbsentSessionBus() {
  if (SessionBusMayExist()) return;
  // An address of no known transport: every connection attempt fails at once. Without it the
  // bus library would run "dbus-launch --autolaunch" through every folder of PATH while the
  // window thread waits.
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

}  // namespace ferrowyn
