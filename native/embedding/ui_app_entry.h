#pragma once

// The one C entry point that the UI application's library (data/app.so) exports. The runner's
// view controller loads the library, looks this function up by name (kUiAppEntrySymbol) and
// calls it once to get the application's root widget. The library defines it as
//   extern "C" <its export mark> QWidget* FerrowynUiAppCreateRootWidget(const UiAppStartInfo*);
// and exports nothing else.
//
// Contract:
//   - Called on the GUI thread after the QApplication exists; the library uses the runner's
//     QApplication and never makes its own.
//   - info and everything it points to is valid only during the call: copy the arguments.
//     The messenger stays valid until the root widget has been destroyed.
//   - The messenger is the application's end of the method channels. Use it on the GUI thread
//     only; replies and incoming calls are delivered there, on a later turn of the event loop.
//   - The returned widget belongs to the runner, which parents it into its window and deletes
//     it before it ends the messenger. Return nullptr when the application cannot start; the
//     runner then fails its start.
//   - The library stays loaded until the process ends.
//   - A library built for another api_version returns nullptr.

#include <cstddef>
#include <cstdint>

class QWidget;

namespace ferrowyn {

class BinaryMessenger;

inline constexpr uint32_t kUiAppApiVersion = 2;
inline constexpr const char* kUiAppEntrySymbol = "FerrowynUiAppCreateRootWidget";

struct UiAppStartInfo {
  uint32_t api_version;
  BinaryMessenger* messenger;
  // The entry arguments (UTF-8), argument_count of them.
  const char* const* arguments;
  size_t argument_count;
  // The application's asset folder (data/assets).
  const char* assets_folder;
  // The size (logical pixels) the runner gives the root widget once it is made, so that the
  // application can prepare its first frame for it.
  int width;
  int height;
};

}  // namespace ferrowyn

extern "C" {
using FerrowynUiAppCreateRootWidgetFunction = QWidget* (*)(const ferrowyn::UiAppStartInfo* info);
}
