#pragma once

#include <QString>

namespace ferrowyn::ui {

// The connection states used everywhere in the UI application, in this order. Only idle,
// connecting, connected, disconnecting and error come from the runner; requestingPermission
// and issuingConfig are the controller's own steps before it asks the runner to connect.
enum class TunnelState {
  idle,
  requestingPermission,
  issuingConfig,
  connecting,
  connected,
  disconnecting,
  error,
};

// requestingPermission, issuingConfig, connecting and disconnecting.
bool isBusyTunnelState(TunnelState state);

// The value's name ("idle", "requestingPermission", ...), for logs and test output.
QString tunnelStateName(TunnelState state);

}  // namespace ferrowyn::ui
