#include <windows.h>
// aclapi.h and sddl.h need the types of windows.h first.
#include <aclapi.h>
#include <sddl.h>

#include <string>

#include "native/platform/secure_dir.h"
#include "native/platform/win32/scoped_handle_win32.h"
#include "native/platform/win32/security_descriptor_win32.h"
#include "native/platform/win32/wide_string_win32.h"

namespace ferrowyn {
namespace {

// Full access for LocalSystem and the Administrators only, inherited by everything inside;
// nothing inherited from the parent.
constexpr wchar_t kFolderSddl[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// The item itself, never what a junction or link points to, opened to read its owner and replace
// its DACL. Every check and the reset go through this one handle, so the item checked is the
// item changed even if the path is swapped meanwhile.
ScopedHandle OpenItem(const std::wstring& path) {
  return ScopedHandle(CreateFileW(path.c_str(), READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
}

bool OwnedBySystemOrAdministrators(HANDLE item) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(item, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool trusted = owner != nullptr && (IsWellKnownSid(owner, WinLocalSystemSid) ||
                                            IsWellKnownSid(owner, WinBuiltinAdministratorsSid));
  LocalFree(descriptor);
  return trusted;
}

// The checks of an existing item, then its DACL replaced by the protected one.
OsStatus CheckAndReset(const std::wstring& path, const SecurityDescriptor& security) {
  const ScopedHandle item = OpenItem(path);
  if (!item) return OsStatus::Fail(GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(item.get(), &info)) return OsStatus::Fail(GetLastError());
  // A junction or link could point the system's files anywhere.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      !OwnedBySystemOrAdministrators(item.get())) {
    return OsStatus::Fail(win::kAccessDenied);
  }
  // What SetFileSecurityW does, on the handle already checked.
  if (!SetKernelObjectSecurity(item.get(),
                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                               security.get())) {
    return OsStatus::Fail(GetLastError());
  }
  return OsStatus::Ok();
}

class Win32SecureDir final : public SecureDir {
 public:
  OsStatus CreateOrSecure(const std::string& path) override {
    if (path.empty()) return OsStatus::Fail(win::kPathNotFound);
    SecurityDescriptor security(kFolderSddl);
    if (security.get() == nullptr) return OsStatus::Fail(GetLastError());
    const std::wstring wide = Widen(path);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, security.get(), FALSE};
    if (CreateDirectoryW(wide.c_str(), &attributes)) return OsStatus::Ok();
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) return OsStatus::Fail(error);
    return CheckAndReset(wide, security);
  }

  OsStatus SecureExisting(const std::string& path) override {
    if (path.empty()) return OsStatus::Fail(win::kPathNotFound);
    SecurityDescriptor security(kFolderSddl);
    if (security.get() == nullptr) return OsStatus::Fail(GetLastError());
    const OsStatus secured = CheckAndReset(Widen(path), security);
    // A missing parent means the folder is missing too.
    return secured.error() == win::kPathNotFound ? OsStatus::Fail(win::kFileNotFound) : secured;
  }
};

}  // namespace

SecureDir& SystemSecureDir() {
  static Win32SecureDir dir;
  return dir;
}

}  // namespace ferrowyn
