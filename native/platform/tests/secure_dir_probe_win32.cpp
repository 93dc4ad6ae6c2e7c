/*
 * Reads and sets up folder security through Win32 calls. The check looks at the attributes first,
 * then compares the folder's DACL entry by entry with one converted from kSystemOnlySddl. SddlOf
 * renders descriptors as text, for failure messages and for comparing a folder before and after a
 * call. The setup functions make an open folder, change an owner or write a junction's reparse
 * data by hand. UTF-8 paths are widened before they reach Windows.
 */
#include <windows.h>
// aclapi.h, sddl.h and winioctl.h need the types of windows.h first.
#include <aclapi.h>
#include <sddl.h>
#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "native/platform/tests/secure_dir_probe.h"
#include "native/platform/win32/scoped_handle_win32.h"
#include "native/platform/win32/security_descriptor_win32.h"
#include "native/platform/win32/wide_string_win32.h"
#include "native/platform/win_errors.h"

namespace ferrowyn::testing {
namespace {

// The data folder's security, spelled out here rather than taken from the backend, so that a
// wrong text there shows as a wrong folder here.
constexpr wchar_t kSystemOnlySddl[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// A descriptor that a Windows call allocated for us.
class LocalDescriptor {
 public:
  LocalDescriptor() = default;
  // A copy would free the same descriptor twice.
  LocalDescriptor(const LocalDescriptor&) = delete;
  LocalDescriptor& operator=(const LocalDescriptor&) = delete;
  // LocalFree accepts null, so an object that was never filled is fine to destroy.
  ~LocalDescriptor() { LocalFree(descriptor_); }
  // Meant to be filled once: a second call writing through this pointer would leak the first
  // descriptor.
  PSECURITY_DESCRIPTOR* out() { return &descriptor_; }
  PSECURITY_DESCRIPTOR get() const { return descriptor_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

// Only the parts asked for appear in the text; a failed conversion gives an empty string.
std::string SddlOf(PSECURITY_DESCRIPTOR descriptor, SECURITY_INFORMATION parts) {
  LPWSTR text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, parts,
                                                            &text, nullptr)) {
    return "";
  }
  std::string narrow = Narrow(text);
  // The conversion allocated this text for the caller, who frees it once the copy is made.
  LocalFree(text);
  return narrow;
}

// Type, inheritance flags, rights and account, byte for byte.
bool SameAce(const ACL* actual, const ACL* expected, WORD index) {
  void* left = nullptr;
  void* right = nullptr;
  if (!GetAce(const_cast<ACL*>(actual), index, &left) ||
      !GetAce(const_cast<ACL*>(expected), index, &right)) {
    return false;
  }
  // AceSize covers the whole entry, account included. Comparing sizes first keeps memcmp from
  // reading past a shorter entry.
  const WORD size = static_cast<const ACE_HEADER*>(left)->AceSize;
  return size == static_cast<const ACE_HEADER*>(right)->AceSize &&
         std::memcmp(left, right, size) == 0;
}

std::wstring FullPath(const std::wstring& path) {
  // With no buffer the call returns the size including the terminator; the second call returns the
  // length without it. For C:\t that is 5, then 4, and the resize drops the spare character.
  const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return L"";
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  // A result as large as the buffer means the path grew between the two calls, so the text was not
  // written.
  if (written == 0 || written >= length) return L"";
  full.resize(written);
  return full;
}

// The mount-point form of REPARSE_DATA_BUFFER; the SDK keeps that type in a driver header.
struct MountPointHeader {
  DWORD tag;
  // Counts the bytes after the first three fields, not the whole buffer.
  WORD data_length;
  WORD reserved;
  // Both offsets and both lengths are in bytes, and the offsets start from the end of this header,
  // where the names begin.
  WORD substitute_offset;
  WORD substitute_length;
  WORD print_offset;
  WORD print_length;
};
// The first three fields take 4 + 2 + 2 = 8 bytes, which data_length leaves out.
constexpr size_t kReparseHeaderSize = offsetof(MountPointHeader, substitute_offset);

}  // namespace

// CreateDirectoryW reports a missing parent as a missing path.
const uint32_t kMissingParentError = win::kPathNotFound;

::testing::AssertionResult IsSystemOnlyFolder(const std::string& path) {
  const std::wstring wide = Widen(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return ::testing::AssertionFailure() << "cannot read attributes: " << GetLastError();
  }
  // Checked before the folder flag, because a junction carries both and would otherwise pass as a
  // folder.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return ::testing::AssertionFailure() << "a reparse point";
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return ::testing::AssertionFailure() << "not a folder";
  }
  LocalDescriptor actual;
  // Will point into the memory that `actual` owns, so it is valid only as long as that object
  // lives.
  PACL dacl = nullptr;
  const DWORD read = GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                           nullptr, nullptr, &dacl, nullptr, actual.out());
  if (read != ERROR_SUCCESS) {
    return ::testing::AssertionFailure() << "cannot read its DACL: " << read;
  }
  const std::string shown = SddlOf(actual.get(), DACL_SECURITY_INFORMATION);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  // Matching entries are not enough: without the protected flag the folder could still take on
  // inheritable entries from its parent.
  if (!GetSecurityDescriptorControl(actual.get(), &control, &revision) ||
      (control & SE_DACL_PROTECTED) == 0) {
    return ::testing::AssertionFailure() << "DACL not protected: " << shown;
  }
  // No DACL at all would let everyone in.
  if (dacl == nullptr) return ::testing::AssertionFailure() << "no DACL";

  SecurityDescriptor wanted(kSystemOnlySddl);
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL wanted_dacl = nullptr;
  if (wanted.get() == nullptr ||
      !GetSecurityDescriptorDacl(wanted.get(), &present, &wanted_dacl, &defaulted) ||
      wanted_dacl == nullptr) {
    return ::testing::AssertionFailure() << "the wanted DACL did not convert";
  }
  // Equal counts come first, so each index below exists in both lists. Entries are compared by
  // position, so the same ones in another order count as different.
  bool same = dacl->AceCount == wanted_dacl->AceCount;
  for (WORD index = 0; same && index < dacl->AceCount; ++index) {
    same = SameAce(dacl, wanted_dacl, index);
  }
  if (!same) return ::testing::AssertionFailure() << "DACL " << shown;
  return ::testing::AssertionSuccess();
}

std::string DescribeProtection(const std::string& path) {
  LocalDescriptor descriptor;
  // Owner and DACL only; reading the audit list as well would need a privilege.
  constexpr SECURITY_INFORMATION kParts = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  if (GetNamedSecurityInfoW(Widen(path).c_str(), SE_FILE_OBJECT, kParts, nullptr, nullptr,
                            nullptr, nullptr, descriptor.out()) != ERROR_SUCCESS) {
    return "";
  }
  return SddlOf(descriptor.get(), kParts);
}

bool MakeOpenFolder(const std::string& path) {
  // WD is Everyone and FA full access; OICI passes the entry on to files and folders made inside.
  SecurityDescriptor everyone(L"D:(A;OICI;FA;;;WD)");
  SECURITY_ATTRIBUTES attributes{sizeof attributes, everyone.get(), FALSE};
  // The null test must come first: a null descriptor in the attributes means default security, and
  // the folder would be made without the open rights.
  return everyone.get() != nullptr && CreateDirectoryW(Widen(path).c_str(), &attributes);
}

bool HandToOrdinaryAccount(const std::string& path) {
  ScopedHandle token;
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  // From here the token is closed on every return.
  token.Reset(raw);
  DWORD size = 0;
  // Only asks for the size and is expected to fail, so its result is ignored; a size still at 0 is
  // caught below.
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
    return false;
  }
  // The SID lies inside `buffer`, which therefore has to outlive the ownership call below.
  PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  // Any account may make itself the owner of what it created; only LocalSystem is no ordinary one.
  if (IsWellKnownSid(user, WinLocalSystemSid)) return false;
  std::wstring wide = Widen(path);
  return SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, user,
                               nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool MakeFolderLink(const std::string& link, const std::string& target) {
  // A junction, which any account may make (a symbolic link needs a privilege).
  const std::wstring wide_link = Widen(link);
  const std::wstring print_name = FullPath(Widen(target));
  // A junction starts as an ordinary empty folder that then receives the reparse data. The target
  // is not looked up, so it may be missing.
  if (print_name.empty() || !CreateDirectoryW(wide_link.c_str(), nullptr)) return false;
  // Windows follows the substitute name, which needs this NT prefix; the print name is the plain
  // path for display.
  const std::wstring substitute = L"\\??\\" + print_name;
  // Both names are stored with their terminators. For C:\t the substitute has 8 characters and the
  // print name 4, so (8 + 1 + 4 + 1) * 2 = 28 bytes.
  const size_t names_size = (substitute.size() + 1 + print_name.size() + 1) * sizeof(wchar_t);

  MountPointHeader header{};
  header.tag = IO_REPARSE_TAG_MOUNT_POINT;
  // In the same example 16 - 8 + 28 = 36, while the whole buffer is 16 + 28 = 44 bytes.
  header.data_length =
      static_cast<WORD>(sizeof header - kReparseHeaderSize + names_size);
  header.substitute_offset = 0;
  // The lengths leave the terminators out, but the print name's offset must step over the first
  // one: lengths 16 and 8, offset 18.
  header.substitute_length = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  header.print_offset = static_cast<WORD>((substitute.size() + 1) * sizeof(wchar_t));
  header.print_length = static_cast<WORD>(print_name.size() * sizeof(wchar_t));
  std::vector<unsigned char> buffer(sizeof header + names_size, 0);
  std::memcpy(buffer.data(), &header, sizeof header);
  std::memcpy(buffer.data() + sizeof header, substitute.c_str(),
              (substitute.size() + 1) * sizeof(wchar_t));
  std::memcpy(buffer.data() + sizeof header + header.print_offset, print_name.c_str(),
              (print_name.size() + 1) * sizeof(wchar_t));

  bool made = false;
  {
    // Backup semantics are required to open a folder at all, and the reparse flag opens the link
    // itself instead of following it.
    ScopedHandle folder(CreateFileW(wide_link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
    DWORD returned = 0;
    made = folder && DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, buffer.data(),
                                     static_cast<DWORD>(buffer.size()), nullptr, 0, &returned,
                                     nullptr);
  }
  // The block above has closed the handle by now; opened without sharing, it would have blocked
  // this removal. A failed attempt thus leaves no plain folder where the link should be.
  if (!made) RemoveDirectoryW(wide_link.c_str());
  return made;
}

}  // namespace ferrowyn::testing
