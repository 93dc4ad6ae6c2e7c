#pragma once

namespace ferrowyn {

// Leaves the terminal's session, so that a hang-up or Ctrl-C meant for the runner does not end
// its watcher too (on Windows the watcher has no console to begin with).
void DetachFromTerminal();

}  // namespace ferrowyn
