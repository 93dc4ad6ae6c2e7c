/*
 * Lists the candidate paths for the engine's role in order of preference and returns the first
 * that exists.
 */
#include "native/engine/mihomo_locator.h"

#include <vector>

#include "native/engine/path_exists.h"
#include "native/engine/path_join.h"
#include "native/platform/process_env.h"

namespace ferrowyn {

std::string MihomoExecutableName() { return "mihomo" + std::string(ExecutableSuffix()); }

std::string LocateMihomo(ProgramFolders& folders, EngineRole role) {
  const std::string name = MihomoExecutableName();
  std::vector<std::string> candidates;
  if (role == EngineRole::kService) {
    const std::string install_root = folders.GetInstallRoot();
    // A folder that could not be determined is skipped, because the bare name would not point to a
    // known place.
    if (!install_root.empty()) candidates.push_back(JoinPath(install_root, name));
  } else {
    const std::string bin = folders.GetUserBinFolder();
    if (!bin.empty()) candidates.push_back(JoinPath(bin, name));
    const std::string program_folder = folders.GetExecutableDirectory();
    if (!program_folder.empty()) candidates.push_back(JoinPath(program_folder, name));
  }
  // If the user's bin folder holds no mihomo but the program folder does, the second candidate is
  // returned.
  for (const std::string& candidate : candidates) {
    if (PathExists(candidate)) return candidate;
  }
  return std::string();
}

}  // namespace ferrowyn
