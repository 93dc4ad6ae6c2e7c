#pragma once

#include <string>

#include "native/platform/os_result.h"

namespace ferrowyn {

// Folders that only the system may use (Windows: a protected DACL for LocalSystem and the
// Administrators; Linux: mode 0700, owned by root or by the service's own user). Paths are UTF-8.
// Thread-safe.
class SecureDir {
 public:
  virtual ~SecureDir() = default;

  // Creates the folder (its parent must exist) with that protection, or checks the existing item
  // and resets its protection. kAccessDenied (5) when the item is a link (a reparse point), not a
  // folder, or owned by anyone else; kPathNotFound for an empty path; another number when it
  // cannot be made or read. A missing parent gives the system's own number (Windows
  // kPathNotFound, Linux kFileNotFound): callers only tell success from failure here.
  virtual OsStatus CreateOrSecure(const std::string& path) = 0;

  // The same checks and reset for a folder that may not exist: kFileNotFound when it or its
  // parent is missing (nothing is created), kPathNotFound for an empty path.
  virtual OsStatus SecureExisting(const std::string& path) = 0;
};

SecureDir& SystemSecureDir();

}  // namespace ferrowyn
