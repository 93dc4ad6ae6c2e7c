// The entry of the window library (see runner_window_entry.h). Everything else in the library
// stays private to it.
#include "native/platform/process_env.h"
#include "native/runner/main_window_loop.h"
#include "native/runner/message_box.h"
#include "native/runner/runner_window_entry.h"
#include "oarlight_window_export.h"

namespace ferrowyn {
namespace {

int RunMainWindow(const RunnerWindowStart& start) {
  // The library has its own platform layer, which learns the command line here.
  InitSystemProcessEnv(*start.argc, start.argv);
  return RunMainWindowLoop(*start.argc, start.argv, *start.arguments, *start.engine_settings);
}

constexpr RunnerWindowApi kApi{kRunnerWindowApiVersion, &RunMainWindow, &ShowMessageBox};

}  // namespace
}  // namespace ferrowyn

extern "C" OARLIGHT_WINDOW_EXPORT const ferrowyn::RunnerWindowApi* FerrowynRunnerWindowEntry() {
  return &ferrowyn::kApi;
}
