/*
 * Opens a file with an inheritable handle in the parent and, in the child, finds out whether that
 * handle came along. Token() carries the handle's number across as decimal text, and the child
 * compares the file behind that number with the one it opens by path itself. The standard streams
 * are told apart by their handle type.
 */
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "native/platform/tests/child_handles.h"
#include "native/platform/win32/scoped_handle_win32.h"
#include "native/platform/win32/wide_string_win32.h"

namespace ferrowyn::testing {
namespace {

HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// Volume serial number and file index together identify a file, whichever handle it is seen
// through. A handle that cannot be queried, such as a number unused in this process, gives false.
bool SameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace

InheritableFile::InheritableFile(const std::string& path) {
  // The TRUE is bInheritHandle; without it no child could get the handle, and the check in the
  // child would prove nothing.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inheritable,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  handle_ = file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(file);
}

InheritableFile::~InheritableFile() {
  if (valid()) CloseHandle(AsHandle(handle_));
}

bool InheritableFile::valid() const { return handle_ != -1; }

std::string InheritableFile::Token() const { return std::to_string(handle_); }

std::string StandardStreamKind(int stream) {
  // The order matches the stream numbers 0, 1 and 2, which index this table directly; no other
  // number may be passed.
  static constexpr DWORD kStreams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE handle = GetStdHandle(kStreams[stream]);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return "none";
  const DWORD type = GetFileType(handle);
  DWORD mode = 0;
  // Consoles and NUL are both character devices; GetConsoleMode succeeds only for a console.
  if (type == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode)) return "console";
  // A character device that is no console and reads nothing at once: NUL.
  if (type == FILE_TYPE_CHAR) return "null";
  return "type " + std::to_string(type);
}

bool InheritedMoreThanStandardStreams(const std::string& token, const std::string& path) {
  // Windows has no list of a process's handles to look through: ask whether the parent's
  // handle number names the parent's file here.
  ScopedHandle own(CreateFileW(Widen(path).c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // Text without a number gives 0 and the token of a failed open is -1; the value > 0 test below
  // turns both down.
  const intptr_t value = std::strtoll(token.c_str(), nullptr, 10);
  // The number alone proves nothing, since the child may have a handle of its own under it; only
  // the same file behind it counts.
  return own && value > 0 && SameFile(AsHandle(value), own.get());
}

std::vector<uint32_t> ImpossibleProcessIds() { return {0u, 0xFFFFFFFFu}; }

}  // namespace ferrowyn::testing
