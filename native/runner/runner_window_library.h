#pragma once

#include <memory>
#include <string>

#include "native/platform/os_result.h"
#include "native/platform/process_env.h"
#include "native/platform/shared_library.h"
#include "native/runner/runner_window_entry.h"

namespace ferrowyn {

// The window library beside the running executable, loaded on first use and kept for the life
// of the process. One thread.
class RunnerWindowLibrary {
 public:
  explicit RunnerWindowLibrary(ProcessEnv& env) : env_(env) {}

  // The library's entry points; nullptr when it cannot be loaded or is of another version
  // (error() says why).
  const RunnerWindowApi* Api();
  const std::string& error() const { return error_; }

 private:
  ProcessEnv& env_;
  std::unique_ptr<SharedLibrary> library_;
  const RunnerWindowApi* api_ = nullptr;
  std::string error_;
};

}  // namespace ferrowyn
