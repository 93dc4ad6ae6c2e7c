#pragma once

#include <optional>

namespace ferrowyn {

// Whether a StatusNotifierItem host serves the session's tray (the watcher on the session bus
// says one is registered), which is where Qt puts the tray icon then. Such a host reports a
// click on the icon as its primary activation and never a double-click. Asks the bus once, for
// at most 500 ms; false without a session bus or without a watcher, none when the bus or the
// watcher gave no answer in that time (or a failed one). GUI thread.
std::optional<bool> StatusNotifierHostRegistered();

}  // namespace ferrowyn
