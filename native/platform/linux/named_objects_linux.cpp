/*
 * Maps object names to files in a per-user folder and hands the resulting path to the mutex or
 * event code. Each create or open turns the name into a file name, refuses an empty one, then has
 * EnsureFolder make and check the folder. The suffixes .mutex and .event keep a mutex and an event
 * of the same name apart. Processes share an object only when they arrive at the same folder and
 * file name.
 */
#include "native/platform/linux/named_objects_linux.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "native/platform/linux/named_event_linux.h"
#include "native/platform/linux/named_mutex_linux.h"

namespace ferrowyn {
namespace {

constexpr std::string_view kLocalPrefix = "Local\\";

bool IsPlainNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

}  // namespace

LinuxNamedObjects::LinuxNamedObjects(std::string folder) : folder_(std::move(folder)) {}

// An empty variable counts as unset. The fallback carries the uid, so that user 1000 gets
// /tmp/ferrowyn-1000 and users do not collide.
std::string LinuxNamedObjects::FolderFor(const std::optional<std::string>& xdg_runtime_dir,
                                         unsigned uid) {
  if (xdg_runtime_dir && !xdg_runtime_dir->empty()) return *xdg_runtime_dir + "/ferrowyn";
  return "/tmp/ferrowyn-" + std::to_string(uid);
}

std::string LinuxNamedObjects::DefaultFolder() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  return FolderFor(xdg ? std::optional<std::string>(xdg) : std::nullopt, getuid());
}

std::string LinuxNamedObjects::FileNameFor(const std::string& name) {
  std::string_view rest = name;
  if (rest.substr(0, kLocalPrefix.size()) == kLocalPrefix) rest.remove_prefix(kLocalPrefix.size());
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string file;
  for (char c : rest) {
    if (IsPlainNameCharacter(c)) {
      file += c;
    } else {
      // char may be signed; as unsigned, byte 0xC3 gives the indexes 12 and 3 instead of a
      // negative one.
      const auto byte = static_cast<unsigned char>(c);
      file += '%';
      file += kHex[byte >> 4];
      file += kHex[byte & 0xF];
    }
  }
  return file;
}

OsResult<std::string> LinuxNamedObjects::EnsureFolder() {
  using Result = OsResult<std::string>;
  if (folder_.empty()) return Result::Fail(win::kPathNotFound);
  // An existing folder is no failure yet; the checks below decide whether it will do.
  if (mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) {
    return Result::Fail(win::WinErrorFromErrno(errno));
  }
  // Another user could have made the folder first (under /tmp): refuse anything not ours alone.
  struct stat info {};
  // lstat does not follow a symbolic link, so a link at this path fails the directory test
  // whatever it points to.
  if (lstat(folder_.c_str(), &info) != 0) return Result::Fail(win::WinErrorFromErrno(errno));
  // Any permission for group or others is refused: mode 0700 leaves 0 under the mask 077, while
  // 0755 leaves 055.
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
    return Result::Fail(win::kAccessDenied);
  }
  return Result::Ok(folder_);
}

OsResult<NamedMutexCreation> LinuxNamedObjects::CreateNamedMutex(const std::string& name,
                                                                 bool initial_owner) {
  using Result = OsResult<NamedMutexCreation>;
  const std::string file = FileNameFor(name);
  if (file.empty()) return Result::Fail(win::kInvalidParameter);
  auto folder = EnsureFolder();
  if (!folder) return Result::Fail(folder.error());
  return OpenLinuxNamedMutex(*folder + "/" + file + ".mutex", initial_owner);
}

OsResult<std::unique_ptr<NamedEvent>> LinuxNamedObjects::CreateNamedEvent(const std::string& name) {
  using Result = OsResult<std::unique_ptr<NamedEvent>>;
  const std::string file = FileNameFor(name);
  if (file.empty()) return Result::Fail(win::kInvalidParameter);
  auto folder = EnsureFolder();
  if (!folder) return Result::Fail(folder.error());
  return CreateLinuxNamedEvent(*folder + "/" + file + ".event");
}

OsResult<std::unique_ptr<NamedEvent>> LinuxNamedObjects::OpenNamedEvent(const std::string& name) {
  using Result = OsResult<std::unique_ptr<NamedEvent>>;
  const std::string file = FileNameFor(name);
  if (file.empty()) return Result::Fail(win::kInvalidParameter);
  auto folder = EnsureFolder();
  if (!folder) return Result::Fail(folder.error());
  return OpenLinuxNamedEvent(*folder + "/" + file + ".event");
}

NamedObjects& SystemNamedObjects() {
  // Built at the first call, so a later change to XDG_RUNTIME_DIR has no effect on it.
  static LinuxNamedObjects objects(LinuxNamedObjects::DefaultFolder());
  return objects;
}

}  // namespace ferrowyn
