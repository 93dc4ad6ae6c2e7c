#pragma once

#include <string>

#include "native/platform/os_result.h"

namespace ferrowyn {

// The machine-wide folders the system installs into (%ProgramFiles%, %ProgramData%). Paths are
// UTF-8 and absolute. A folder that cannot be determined is a failure (kFileNotFound), never an
// empty or relative path.
// Linux: $FERROWYN_PROGRAM_FILES / $FERROWYN_PROGRAM_DATA, defaults /opt and /var/lib; a variable
// that is set but empty is a failure.
class KnownFolders {
 public:
  virtual ~KnownFolders() = default;
  virtual OsResult<std::string> ProgramFiles() = 0;
  virtual OsResult<std::string> ProgramData() = 0;
};

KnownFolders& SystemKnownFolders();

}  // namespace ferrowyn
