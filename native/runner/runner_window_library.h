#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "native/platform/os_result.h"
#include "native/platform/process_env.h"
#include "native/platform/shared_library.h"
#include "native/runner/runner_window_entry.h"

namespace ferrowyn {

// The window library beside the running executable, loaded on first use (or ahead of it, on a
// thread of its own) and kept for the life of the process. Used from one thread.
class RunnerWindowLibrary {
 public:
  explicit RunnerWindowLibrary(ProcessEnv& env) : env_(env) {}
  ~RunnerWindowLibrary();
  RunnerWindowLibrary(const RunnerWindowLibrary&) = delete;
  RunnerWindowLibrary& operator=(const RunnerWindowLibrary&) = delete;

  // Starts loading the library on another thread, so that the loading overlaps with what the
  // caller does meanwhile. Its static initialisers run there: nothing in it may depend on the
  // thread it is loaded on (Qt's objects are made later, by the entry points).
  void StartLoading();
  // The library's entry points, once loaded (waiting for a load StartLoading began); nullptr
  // when it cannot be loaded or is of another version (error() says why).
  const RunnerWindowApi* Api();
  const std::string& error() const { return error_; }

 private:
  std::optional<std::string> LibraryPath();
  void Load(const std::string& path);

  ProcessEnv& env_;
  std::thread loader_;
  bool load_started_ = false;
  std::unique_ptr<SharedLibrary> library_;
  const RunnerWindowApi* api_ = nullptr;
  std::string error_;
};

}  // namespace ferrowyn
