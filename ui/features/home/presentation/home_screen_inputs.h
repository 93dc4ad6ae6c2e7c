#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "ui/features/vpn/domain/tunnel_state.h"

namespace ferrowyn::ui {

// What the home flow gives the home page on every redraw.
struct HomeScreenInputs {
  std::optional<QDateTime> membershipExpiry;
  QString preferredRegionCode;
  // The country of the last quick connect; none before the first one in this run.
  std::optional<QString> connectingRegionCode;
  TunnelState tunnelState = TunnelState::idle;
  bool preparing = false;
  bool busy = false;
  bool reconnecting = false;

  // A tunnel is up or on its way up or down.
  bool isActive() const {
    return tunnelState == TunnelState::connected || isConnecting() ||
           tunnelState == TunnelState::disconnecting;
  }
  bool isConnecting() const {
    return tunnelState == TunnelState::requestingPermission ||
           tunnelState == TunnelState::issuingConfig || tunnelState == TunnelState::connecting;
  }
};

}  // namespace ferrowyn::ui
