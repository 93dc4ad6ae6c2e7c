#include <windows.h>

#include <climits>
#include <string>

#include "native/service/tun_service_identity.h"

namespace ferrowyn {
namespace {

std::wstring Utf16(const std::string& text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  const int needed =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring out(static_cast<size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, out.data(), needed);
  return out;
}

}  // namespace

// Windows file names ignore case: the comparison the file system itself makes (ordinal, upper
// case of each UTF-16 unit), not a locale's.
bool SameImagePath(const std::string& a, const std::string& b) {
  const std::wstring wide_a = Utf16(a);
  const std::wstring wide_b = Utf16(b);
  if (wide_a.empty() || wide_b.empty() || wide_a.size() > INT_MAX || wide_b.size() > INT_MAX) {
    return false;
  }
  return CompareStringOrdinal(wide_a.c_str(), static_cast<int>(wide_a.size()), wide_b.c_str(),
                              static_cast<int>(wide_b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace ferrowyn
