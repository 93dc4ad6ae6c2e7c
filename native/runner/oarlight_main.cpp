// oarlight: the runner program. The watcher and the one-shot recovery run on this executable
// alone; only a normal start loads the window library, and with it Qt.
#include <cstring>

#include "native/platform/process_env.h"
#include "native/runner/detach_from_terminal.h"
#include "native/runner/runner_engine_settings.h"
#include "native/runner/runner_main.h"
#include "native/runner/runner_names.h"
#include "native/runner/runner_window_library.h"

int main(int argc, char** argv) {
  ferrowyn::InitSystemProcessEnv(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], ferrowyn::kWatchParentArgument) == 0) {
    ferrowyn::DetachFromTerminal();
  }
  ferrowyn::RunnerWindowLibrary window_library(ferrowyn::SystemProcessEnv());
  ferrowyn::RunnerStart start;
  // Loaded while the watcher confirms.
  start.prepare_main_window = [&window_library] { window_library.StartLoading(); };
  start.run_main_window = [&](const std::vector<std::string>& arguments) {
    const ferrowyn::RunnerWindowApi* window = window_library.Api();
    if (window == nullptr) return 1;
    const ferrowyn::VpnRuntimeSettings settings = ferrowyn::RunnerEngineSettings();
    ferrowyn::RunnerWindowStart window_start;
    window_start.argc = &argc;
    window_start.argv = argv;
    window_start.arguments = &arguments;
    window_start.engine_settings = &settings;
    return window->run_main_window(window_start);
  };
  start.show_message_box = [&](const std::string& text, const std::string& caption,
                               ferrowyn::MessageBoxIcon icon) {
    // Without the library there is no box to show; the exit code still tells.
    if (const ferrowyn::RunnerWindowApi* window = window_library.Api()) {
      window->show_message_box(text, caption, icon);
    }
  };
  return ferrowyn::RunnerMain(start);
}
