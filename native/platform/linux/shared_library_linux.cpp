/*
 * Loads shared libraries through the dynamic linker and hands each one out as an object that owns
 * its handle.
 */
#include <dlfcn.h>

#include <memory>
#include <string>

#include "native/platform/shared_library.h"

namespace ferrowyn {
namespace {

class LinuxSharedLibrary final : public SharedLibrary {
 public:
  explicit LinuxSharedLibrary(void* handle) : handle_(handle) {}
  // Loaded with RTLD_NODELETE: this only drops our reference, the mapping stays.
  ~LinuxSharedLibrary() override { dlclose(handle_); }
  // A copy would close the same handle twice.
  LinuxSharedLibrary(const LinuxSharedLibrary&) = delete;
  LinuxSharedLibrary& operator=(const LinuxSharedLibrary&) = delete;

  // Gives null when the library has no such symbol.
  void* Symbol(const std::string& name) const override { return dlsym(handle_, name.c_str()); }

 private:
  void* handle_;
};

}  // namespace

OsResult<std::unique_ptr<SharedLibrary>> LoadSharedLibrary(const std::string& path,
                                                           std::string* error_text) {
  using Result = OsResult<std::unique_ptr<SharedLibrary>>;
  // RTLD_NOW makes unresolved functions fail here instead of at their first call, and RTLD_LOCAL
  // keeps the library's symbols from resolving references in libraries loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    if (error_text != nullptr) {
      // dlerror clears its message when read, so it is called once and kept.
      const char* text = dlerror();
      *error_text = text != nullptr ? text : "unknown error";
    }
    return Result::Fail(win::kModNotFound);
  }
  return Result::Ok(std::make_unique<LinuxSharedLibrary>(handle));
}

std::string SharedLibraryFileName(const std::string& name) { return name + ".so"; }

}  // namespace ferrowyn
