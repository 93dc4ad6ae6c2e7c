#pragma once

// The runner's window library (oarlight_window beside the executable): the QApplication, the
// main window with its tray and the UI application, and the message box. The executable loads
// it only for a normal start, so that the watcher and the one-shot recovery never load Qt.
//
// The library exports one C function, kRunnerWindowEntrySymbol, which returns its table of
// entry points. Both sides are built together from this header; a table of another api_version
// is not used.

#include <cstdint>
#include <string>
#include <vector>

#include "native/engine/vpn_runtime_platform.h"
#include "native/runner/message_box.h"

namespace ferrowyn {

inline constexpr uint32_t kRunnerWindowApiVersion = 1;
inline constexpr const char* kRunnerWindowEntrySymbol = "FerrowynRunnerWindowEntry";
// The library's name without the platform's suffix.
inline constexpr const char* kRunnerWindowLibraryName = "oarlight_window";

// What the main window needs of the executable. Valid for the whole call.
struct RunnerWindowStart {
  // The process's own, for the QApplication (which may take its arguments out of them).
  int* argc = nullptr;
  char** argv = nullptr;
  // The UI application's entry arguments.
  const std::vector<std::string>* arguments = nullptr;
  const VpnRuntimeSettings* engine_settings = nullptr;
};

struct RunnerWindowApi {
  uint32_t api_version;
  // The main window and the event loop until it is closed for good: 0; 1 when the window or
  // the UI application could not be created.
  int (*run_main_window)(const RunnerWindowStart& start);
  // A modal message box without an owner window.
  void (*show_message_box)(const std::string& text, const std::string& caption,
                           MessageBoxIcon icon);
};

}  // namespace ferrowyn

extern "C" {
using FerrowynRunnerWindowEntryFunction = const ferrowyn::RunnerWindowApi* (*)();
}
