#pragma once

#include <optional>
#include <string>

#include "native/platform/named_objects.h"

namespace ferrowyn {

// Named mutexes and events as files in one private folder of the user. The folder is created
// 0700 on first use; an existing one must be a real folder (not a link) owned by the caller with
// no access for others, else every call fails with kAccessDenied.
class LinuxNamedObjects final : public NamedObjects {
 public:
  explicit LinuxNamedObjects(std::string folder);

  OsResult<NamedMutexCreation> CreateNamedMutex(const std::string& name,
                                                bool initial_owner) override;
  OsResult<std::unique_ptr<NamedEvent>> CreateNamedEvent(const std::string& name) override;
  OsResult<std::unique_ptr<NamedEvent>> OpenNamedEvent(const std::string& name) override;

  const std::string& folder() const { return folder_; }
  // Makes and checks the folder; other per-session files of the program (the window's command
  // socket) live here too.
  OsResult<std::string> EnsureFolder();

  // $XDG_RUNTIME_DIR/ferrowyn, or /tmp/ferrowyn-<uid> when XDG_RUNTIME_DIR is unset or empty.
  static std::string FolderFor(const std::optional<std::string>& xdg_runtime_dir, unsigned uid);
  // FolderFor with the running process's environment and real user id.
  static std::string DefaultFolder();
  // The file name that stands for an object's name: without the "Local\" prefix, characters
  // other than letters, digits, '.', '_' and '-' written as %XX. Empty for an empty name.
  static std::string FileNameFor(const std::string& name);

 private:
  std::string folder_;
};

}  // namespace ferrowyn
