/*
 * Loads the window library at most once, on a background thread or inside the first Api() call,
 * and hands out its table of entry points. StartLoading and Api share load_started_, so a failed
 * attempt is not repeated. Load fills library_, api_ and error_ without a lock; the join in Api
 * makes them readable for the caller, so read error() only after Api().
 */
#include "native/runner/runner_window_library.h"

#include "native/engine/path_join.h"
#include "native/runner/process_identity.h"

namespace ferrowyn {

RunnerWindowLibrary::~RunnerWindowLibrary() {
  // Load works on this object's members, and destroying a joinable std::thread would terminate the
  // process.
  if (loader_.joinable()) loader_.join();
}

void RunnerWindowLibrary::StartLoading() {
  if (load_started_) return;
  load_started_ = true;
  // The path is found here: only the loading itself runs on the other thread.
  std::optional<std::string> path = LibraryPath();
  // load_started_ stays true here, so Api() returns nullptr and error_ keeps the reason.
  if (!path) return;
  loader_ = std::thread([this, library = std::move(*path)] { Load(library); });
}

const RunnerWindowApi* RunnerWindowLibrary::Api() {
  if (loader_.joinable()) loader_.join();
  if (!load_started_) {
    load_started_ = true;
    if (std::optional<std::string> path = LibraryPath()) Load(*path);
  }
  return api_;
}

std::optional<std::string> RunnerWindowLibrary::LibraryPath() {
  const std::string folder = DirectoryPart(GetOwnExecutablePath(env_));
  if (folder.empty()) {
    error_ = "the program's own folder is unknown";
    return std::nullopt;
  }
  return JoinPath(folder, SharedLibraryFileName(kRunnerWindowLibraryName));
}

void RunnerWindowLibrary::Load(const std::string& path) {
  std::string why;
  auto loaded = LoadSharedLibrary(path, &why);
  if (!loaded) {
    error_ = "cannot load " + path + ": " + why;
    return;
  }
  library_ = std::move(loaded).value();
  auto entry = reinterpret_cast<FerrowynRunnerWindowEntryFunction>(
      library_->Symbol(kRunnerWindowEntrySymbol));
  const RunnerWindowApi* api = entry != nullptr ? entry() : nullptr;
  if (api == nullptr || api->api_version != kRunnerWindowApiVersion) {
    error_ = path + " has no entry of version " + std::to_string(kRunnerWindowApiVersion);
    return;
  }
  api_ = api;
}

}  // namespace ferrowyn
