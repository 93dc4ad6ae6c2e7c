#pragma once

namespace ferrowyn {

// Call before the QApplication exists. Where the desktop session has no message bus, tells the
// bus library so, so that neither Qt (tray, accessibility) nor the UI application probes for
// one or tries to start one. A session that has a bus is left as it is.
void MarkAbsentSessionBus();

}  // namespace ferrowyn
