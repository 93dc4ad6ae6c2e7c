#include "native/runner/runner_window_library.h"

#include "native/engine/path_join.h"
#include "native/runner/process_identity.h"

namespace ferrowyn {

const RunnerWindowApi* RunnerWindowLibrary::Api() {
  if (api_ != nullptr || !error_.empty()) return api_;
  const std::string executable = GetOwnExecutablePath(env_);
  const std::string folder = DirectoryPart(executable);
  if (folder.empty()) {
    error_ = "the program's own folder is unknown";
    return nullptr;
  }
  const std::string path = JoinPath(folder, SharedLibraryFileName(kRunnerWindowLibraryName));
  std::string why;
  auto loaded = LoadSharedLibrary(path, &why);
  if (!loaded) {
    error_ = "cannot load " + path + ": " + why;
    return nullptr;
  }
  library_ = std::move(loaded).value();
  auto entry = reinterpret_cast<FerrowynRunnerWindowEntryFunction>(
      library_->Symbol(kRunnerWindowEntrySymbol));
  const RunnerWindowApi* api = entry != nullptr ? entry() : nullptr;
  if (api == nullptr || api->api_version != kRunnerWindowApiVersion) {
    error_ = path + " has no entry of version " + std::to_string(kRunnerWindowApiVersion);
    return nullptr;
  }
  api_ = api;
  return api_;
}

}  // namespace ferrowyn
