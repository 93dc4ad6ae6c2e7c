#include <windows.h>
// shlobj.h and knownfolders.h need the types of windows.h first.
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

#include "native/platform/known_folders.h"
#include "native/platform/win32/wide_string_win32.h"

namespace ferrowyn {
namespace {

// The folder as the shell knows it, without redirection of 32-bit programs. A folder the shell
// cannot name, or names as something that is not an absolute path, is a failure.
OsResult<std::string> KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  std::wstring folder = SUCCEEDED(result) && path != nullptr ? std::wstring(path) : std::wstring();
  CoTaskMemFree(path);
  const bool absolute = folder.size() >= 3 && folder[1] == L':' && folder[2] == L'\\';
  const bool unc = folder.size() >= 3 && folder[0] == L'\\' && folder[1] == L'\\';
  if (!absolute && !unc) return OsResult<std::string>::Fail(win::kFileNotFound);
  return OsResult<std::string>::Ok(Narrow(folder));
}

class ShellKnownFolders final : public KnownFolders {
 public:
  OsResult<std::string> ProgramFiles() override { return KnownFolder(FOLDERID_ProgramFiles); }
  OsResult<std::string> ProgramData() override { return KnownFolder(FOLDERID_ProgramData); }
};

}  // namespace

KnownFolders& SystemKnownFolders() {
  static ShellKnownFolders folders;
  return folders;
}

}  // namespace ferrowyn
