/*
 * Builds the socket path from the checked folder and a file name derived from the title, as in
 * FOLDER/window-NAME.sock; a folder failure is returned as it is.
 */
#include "native/runner/window_command_socket_linux.h"

#include "native/platform/linux/named_objects_linux.h"

namespace ferrowyn {

OsResult<std::string> WindowCommandSocketPath(const std::string& title, const std::string& folder) {
  LinuxNamedObjects objects(folder.empty() ? LinuxNamedObjects::DefaultFolder() : folder);
  auto checked = objects.EnsureFolder();
  if (!checked) return checked;
  return OsResult<std::string>::Ok(*checked + "/window-" + LinuxNamedObjects::FileNameFor(title) +
                                   ".sock");
}

}  // namespace ferrowyn
