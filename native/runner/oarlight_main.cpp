// oarlight: the runner program.
#include <cstring>

#include "native/platform/process_env.h"
#include "native/runner/detach_from_terminal.h"
#include "native/runner/main_window_loop.h"
#include "native/runner/runner_main.h"
#include "native/runner/runner_names.h"

int main(int argc, char** argv) {
  ferrowyn::InitSystemProcessEnv(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], ferrowyn::kWatchParentArgument) == 0) {
    ferrowyn::DetachFromTerminal();
  }
  ferrowyn::RunnerStart start;
  start.run_main_window = [&argc, argv](const std::vector<std::string>& arguments) {
    return ferrowyn::RunMainWindowLoop(argc, argv, arguments);
  };
  return ferrowyn::RunnerMain(start);
}
