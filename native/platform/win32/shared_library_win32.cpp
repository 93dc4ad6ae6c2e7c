#include <windows.h>

#include <memory>
#include <string>

#include "native/platform/shared_library.h"
#include "native/platform/win32/wide_string_win32.h"

namespace ferrowyn {
namespace {

// The loader's own explanation of an error.
std::string ErrorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length > 0 && text != nullptr ? std::wstring(text, length) : L"";
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(error) : Narrow(message);
}

class Win32SharedLibrary final : public SharedLibrary {
 public:
  explicit Win32SharedLibrary(HMODULE module) : module_(module) {}
  // The module is never freed: code and data it handed out may outlive this object.
  ~Win32SharedLibrary() override = default;
  Win32SharedLibrary(const Win32SharedLibrary&) = delete;
  Win32SharedLibrary& operator=(const Win32SharedLibrary&) = delete;

  void* Symbol(const std::string& name) const override {
    return reinterpret_cast<void*>(GetProcAddress(module_, name.c_str()));
  }

 private:
  HMODULE module_;
};

}  // namespace

OsResult<std::unique_ptr<SharedLibrary>> LoadSharedLibrary(const std::string& path,
                                                           std::string* error_text) {
  using Result = OsResult<std::unique_ptr<SharedLibrary>>;
  // Its dependencies are looked up beside it first, not in the current folder.
  HMODULE module =
      LoadLibraryExW(Widen(path).c_str(), nullptr,
                     LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (module == nullptr) {
    // The system's text does not name the file; the caller's log needs it.
    if (error_text != nullptr) *error_text = path + ": " + ErrorText(GetLastError());
    return Result::Fail(win::kModNotFound);
  }
  return Result::Ok(std::make_unique<Win32SharedLibrary>(module));
}

std::string SharedLibraryFileName(const std::string& name) { return name + ".dll"; }

}  // namespace ferrowyn
