#pragma once

#include <QString>
#include <optional>

#include "ui/core/errors/app_exception.h"
#include "ui/features/vpn/domain/tunnel_state.h"

namespace ferrowyn::ui {

// What the home page shows of one connection.
struct VpnControllerState {
  QString countryCode;
  QString countryName;
  TunnelState tunnelState = TunnelState::idle;
  std::optional<AppException> error;
  bool isReconnecting = false;

  // A step of connect or disconnect runs (a running reconnect is not busy: it can be stopped).
  bool isBusy() const { return isBusyTunnelState(tunnelState) && !isReconnecting; }
  bool canDisconnect() const { return tunnelState == TunnelState::connected || isReconnecting; }

  struct Changes {
    std::optional<TunnelState> tunnelState = std::nullopt;
    std::optional<AppException> error = std::nullopt;
    std::optional<bool> isReconnecting = std::nullopt;
  };
  // The country is always kept, the state and the reconnect flag when not given; the error is
  // always replaced, so changes without one clear it.
  VpnControllerState copyWith(Changes changes) const {
    VpnControllerState next = *this;
    if (changes.tunnelState) next.tunnelState = *changes.tunnelState;
    if (changes.isReconnecting) next.isReconnecting = *changes.isReconnecting;
    next.error = std::move(changes.error);
    return next;
  }
};

}  // namespace ferrowyn::ui
