#pragma once

#include <string>

#include "native/engine/engine_role.h"
#include "native/engine/program_folders.h"

namespace ferrowyn {

// "mihomo" with the platform's executable suffix.
std::string MihomoExecutableName();

// The mihomo executable to run, or "" when none exists. The service looks only in InstallRoot;
// the runner prefers <LOCALAPPDATA>/Ferrowyn/bin and falls back to its own program folder.
std::string LocateMihomo(ProgramFolders& folders, EngineRole role);

}  // namespace ferrowyn
