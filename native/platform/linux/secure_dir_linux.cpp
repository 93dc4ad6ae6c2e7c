/*
 * Creates a folder, or takes an existing one, and makes it accessible to its owner alone. Both
 * public methods reject an empty path and end in Secure, which checks type and owner before it
 * sets the mode. A folder passes only if root or the effective user owns it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "native/platform/linux/scoped_fd.h"
#include "native/platform/secure_dir.h"

namespace ferrowyn {
namespace {

class LinuxSecureDir : public SecureDir {
 public:
  OsStatus CreateOrSecure(const std::string& path) override {
    if (path.empty()) {
      return OsStatus::Fail(win::kPathNotFound);
    }
    // An existing item is no error here, because Secure decides whether it is acceptable.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      return OsStatus::Fail(win::WinErrorFromErrno(errno));
    }
    return Secure(path);
  }

  OsStatus SecureExisting(const std::string& path) override {
    if (path.empty()) {
      return OsStatus::Fail(win::kPathNotFound);
    }
    return Secure(path);
  }

 private:
  // Checks and resets through one descriptor that refuses to follow a link, so the item checked
  // is the item changed.
  static OsStatus Secure(const std::string& path) {
    struct stat link_info;
    // lstat describes a link itself and not its target, so a link to a folder is refused below.
    if (lstat(path.c_str(), &link_info) != 0) {
      return OsStatus::Fail(win::WinErrorFromErrno(errno));
    }
    if (!S_ISDIR(link_info.st_mode)) {
      return OsStatus::Fail(win::kAccessDenied);
    }
    ScopedFd folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) {
      // These errors mean the path stopped being a plain folder after lstat, so they get the same
      // answer as the check above.
      return OsStatus::Fail(errno == ELOOP || errno == ENOTDIR ? win::kAccessDenied
                                                               : win::WinErrorFromErrno(errno));
    }
    struct stat info;
    if (fstat(folder.get(), &info) != 0) {
      return OsStatus::Fail(win::WinErrorFromErrno(errno));
    }
    if (!S_ISDIR(info.st_mode) || (info.st_uid != 0 && info.st_uid != geteuid())) {
      return OsStatus::Fail(win::kAccessDenied);
    }
    // This also resets the mode of a folder that existed before, for example from 0755 to 0700.
    if (fchmod(folder.get(), 0700) != 0) {
      return OsStatus::Fail(win::WinErrorFromErrno(errno));
    }
    return OsStatus::Ok();
  }
};

}  // namespace

SecureDir& SystemSecureDir() {
  static LinuxSecureDir secure_dir;
  return secure_dir;
}

}  // namespace ferrowyn
