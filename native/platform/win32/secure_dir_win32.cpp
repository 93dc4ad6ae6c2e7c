#include <windows.h>
// aclapi.h and sddl.h need the types of windows.h first.
#include <aclapi.h>
#include <sddl.h>

#include <string>

#include "native/platform/secure_dir.h"
#include "native/platform/win32/security_descriptor_win32.h"
#include "native/platform/win32/wide_string_win32.h"

namespace ferrowyn {
namespace {

// Full access for LocalSystem and the Administrators only, inherited by everything inside;
// nothing inherited from the parent.
constexpr wchar_t kFolderSddl[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

bool OwnedBySystemOrAdministrators(const std::wstring& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                            nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool trusted = owner != nullptr && (IsWellKnownSid(owner, WinLocalSystemSid) ||
                                            IsWellKnownSid(owner, WinBuiltinAdministratorsSid));
  LocalFree(descriptor);
  return trusted;
}

// The checks of an existing item, then its DACL replaced by the protected one.
OsStatus CheckAndReset(const std::wstring& path, const SecurityDescriptor& security) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return OsStatus::Fail(GetLastError());
  // A junction or link could point the system's files anywhere.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || !OwnedBySystemOrAdministrators(path)) {
    return OsStatus::Fail(win::kAccessDenied);
  }
  if (!SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                        security.get())) {
    return OsStatus::Fail(GetLastError());
  }
  return OsStatus::Ok();
}

class Win32SecureDir final : public SecureDir {
 public:
  OsStatus CreateOrSecure(const std::string& path) override {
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
    SecurityDescriptor security(kFolderSddl);
    if (security.get() == nullptr) return OsStatus::Fail(GetLastError());
    const std::wstring wide = Widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      return OsStatus::Fail(error == ERROR_PATH_NOT_FOUND ? win::kFileNotFound : error);
    }
    return CheckAndReset(wide, security);
  }
};

}  // namespace

SecureDir& SystemSecureDir() {
  static Win32SecureDir dir;
  return dir;
}

}  // namespace ferrowyn
