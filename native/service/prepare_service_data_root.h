#pragma once

#include "native/engine/program_folders.h"
#include "native/platform/secure_dir.h"

namespace ferrowyn {

// Creates or re-secures the service's data folder and, when it exists, its "runtime" folder:
// neither may be a link or belong to anyone but the system. False when either fails.
bool PrepareServiceDataRoot(ProgramFolders& folders, SecureDir& secure_dir);

}  // namespace ferrowyn
