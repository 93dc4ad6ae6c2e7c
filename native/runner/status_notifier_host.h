#pragma once

namespace ferrowyn {

// Whether a StatusNotifierItem host serves the session's tray (the watcher on the session bus
// says one is registered), which is where Qt puts the tray icon then. Such a host reports a
// click on the icon as its primary activation and never a double-click. Asks the bus (a short
// call with a time-out); false without a session bus. GUI thread.
bool StatusNotifierHostRegistered();

}  // namespace ferrowyn
