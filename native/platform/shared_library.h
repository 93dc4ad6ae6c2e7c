#pragma once

#include <memory>
#include <string>

#include "native/platform/os_result.h"

namespace ferrowyn {

// A shared library loaded into this process, as LoadLibraryW loads a DLL. Once loaded it stays
// mapped until the process ends, even after the object is gone: code and data of the library
// (Qt's meta-objects, statics, functions handed out) may outlive any owner.
class SharedLibrary {
 public:
  virtual ~SharedLibrary() = default;
  // The address of an exported symbol; nullptr when the library exports none of that name.
  virtual void* Symbol(const std::string& name) const = 0;
};

// Loads the library at path with all its symbols resolved now; its own symbols stay private
// to it. kModNotFound when it cannot be loaded (missing, not a library, a dependency missing or
// unresolved); error_text, when given, then receives the loader's own explanation.
OsResult<std::unique_ptr<SharedLibrary>> LoadSharedLibrary(const std::string& path,
                                                           std::string* error_text = nullptr);

// The file name of the library called name on this platform ("name.so"; Windows: "name.dll").
std::string SharedLibraryFileName(const std::string& name);

}  // namespace ferrowyn
