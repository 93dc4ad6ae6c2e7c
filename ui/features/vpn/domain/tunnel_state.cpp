/*
 * Maps a TunnelState to a busy flag and to its name. Both switches list every enumerator and have
 * no default case, so a compiler that warns about unhandled enumerators can point here when a
 * state is added.
 */
#include "ui/features/vpn/domain/tunnel_state.h"

namespace ferrowyn::ui {

bool isBusyTunnelState(TunnelState state) {
  switch (state) {
    case TunnelState::requestingPermission:
    case TunnelState::issuingConfig:
    case TunnelState::connecting:
    case TunnelState::disconnecting:
      return true;
    case TunnelState::idle:
    case TunnelState::connected:
    case TunnelState::error:
      return false;
  }
  // Reached only by a value outside the enumerators, such as one made by a cast; it counts as not
  // busy.
  return false;
}

QString tunnelStateName(TunnelState state) {
  switch (state) {
    case TunnelState::idle:
      return QStringLiteral("idle");
    case TunnelState::requestingPermission:
      return QStringLiteral("requestingPermission");
    case TunnelState::issuingConfig:
      return QStringLiteral("issuingConfig");
    case TunnelState::connecting:
      return QStringLiteral("connecting");
    case TunnelState::connected:
      return QStringLiteral("connected");
    case TunnelState::disconnecting:
      return QStringLiteral("disconnecting");
    case TunnelState::error:
      return QStringLiteral("error");
  }
  // The same stray value is named like the error state.
  return QStringLiteral("error");
}

}  // namespace ferrowyn::ui
