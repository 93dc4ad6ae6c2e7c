/*
 * Implements the folder probes with POSIX calls. Both readers use lstat, so a link is judged
 * itself and not its target, and both reduce rights to the owner's uid and the mode bits. The
 * setup functions report failure as false.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "native/platform/tests/secure_dir_probe.h"
#include "native/platform/win_errors.h"

namespace ferrowyn::testing {

// mkdir reports a missing parent as a missing entry.
const uint32_t kMissingParentError = win::kFileNotFound;

::testing::AssertionResult IsSystemOnlyFolder(const std::string& path) {
  struct stat info{};
  if (lstat(path.c_str(), &info) != 0) return ::testing::AssertionFailure() << "cannot stat";
  if (!S_ISDIR(info.st_mode)) return ::testing::AssertionFailure() << "not a folder";
  // Keeps the set-user-id, set-group-id and sticky bits, so 02700 does not pass as 0700.
  const mode_t mode = info.st_mode & 07777;
  if (mode != 0700) {
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
    return ::testing::AssertionFailure() << "mode " << octal;
  }
  // Accepting the effective user lets the check pass in a run without root.
  if (info.st_uid != 0 && info.st_uid != geteuid()) {
    return ::testing::AssertionFailure() << "owned by uid " << info.st_uid;
  }
  return ::testing::AssertionSuccess();
}

std::string DescribeProtection(const std::string& path) {
  struct stat info{};
  if (lstat(path.c_str(), &info) != 0) return "";
  // The longest text, with a ten-digit uid, takes 25 bytes with its terminator.
  char text[48];
  std::snprintf(text, sizeof text, "uid %u mode %04o", static_cast<unsigned>(info.st_uid),
                static_cast<unsigned>(info.st_mode & 07777));
  return text;
}

bool MakeOpenFolder(const std::string& path) {
  // chmod as well: mkdir's mode passes through the umask.
  return mkdir(path.c_str(), 0777) == 0 && chmod(path.c_str(), 0777) == 0;
}

bool HandToOrdinaryAccount(const std::string& path) {
  constexpr uid_t kNobody = 65534;
  return geteuid() == 0 && chown(path.c_str(), kNobody, kNobody) == 0;
}

// symlink does not check its target, so dangling links can be made too.
bool MakeFolderLink(const std::string& link, const std::string& target) {
  return symlink(target.c_str(), link.c_str()) == 0;
}

}  // namespace ferrowyn::testing
