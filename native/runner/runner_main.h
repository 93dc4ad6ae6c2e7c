#pragma once

#include <functional>
#include <string>
#include <vector>

#include "native/runner/message_box.h"
#include "native/runner/recovery_platform.h"

namespace ferrowyn {

inline constexpr uint32_t kInstanceWaitMs = 1000;
inline constexpr char kStartFailureText[] =
    "Unable to start network recovery. Please restart Ferrowyn.";

struct RunnerStart {
  RecoveryPlatform platform;
  // Creates the main window hosting the UI application (given the argument list as its entry
  // arguments) and runs the event loop until the window is closed for good: 0, or 1 when the
  // window or the UI application could not be created.
  std::function<int(const std::vector<std::string>& arguments)> run_main_window;
  // Called once a normal start owns the instance, just before its watcher is started, to get
  // the window ready while the watcher starts and confirms (the program loads its window
  // library on another thread; the launcher starts a program without a thread of its own, as
  // none can be created while a library loads). Creates no window and no engine. None: nothing
  // is prepared.
  std::function<void()> prepare_main_window;
  // Shows a modal message box without an owner window (the start-up failure box); none shows
  // nothing.
  MessageBoxHook show_message_box;
  // The session folder in which a second start looks for the running window; empty: the
  // default one.
  std::string window_folder;
};

// The program: the watcher when the first argument is "--watch-parent"; otherwise the single
// instance of the session: a second start hands over to the running window (0), the one-shot
// "--recover-proxy" replays the proxy journal (0 when it succeeded), and the normal start starts
// its watcher and then the main window. Returns the exit code.
int RunnerMain(RunnerStart& start);

}  // namespace ferrowyn
