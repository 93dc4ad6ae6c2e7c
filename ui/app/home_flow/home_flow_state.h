#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "ui/features/auth/presentation/auth_state.h"
#include "ui/features/vpn/domain/tunnel_state.h"
#include "ui/features/vpn/presentation/vpn_controller_state.h"

namespace ferrowyn::ui {

// The page the signed-in flow shows.
enum class HomeFlowStep { countries, countrySelection, subscription, redeem, account };

// What the signed-in flow remembers between redraws. The connection controller itself lives
// beside it; the derived values below take its state when there is one.
struct HomeFlowState {
  HomeFlowStep step = HomeFlowStep::countries;
  // The country the orb connects to: the stored choice, or the user's pick of this run.
  QString preferredRegionCode = QStringLiteral("HK");
  // The country of the last quick connect; never cleared once set.
  std::optional<QString> connectingRegionCode;
  // The user picked a country in this run, so a late read of the stored one must not win.
  bool regionPicked = false;
  // A quick connect is starting, or a failed controller is being read again.
  bool preparing = false;
  bool quickConnecting = false;
  // A disconnect started from the orb.
  bool disconnecting = false;
  bool isSubscribing = false;
  bool isRedeeming = false;
  bool isSigningOut = false;
  // Raised whenever the signed-in user's id changes; results for an older one are dropped.
  int sessionGeneration = 0;
  std::optional<QString> userId;
  // 3, 2 or 1 while the countdown runs (1 stays until the quick connect ends).
  std::optional<int> countdown;
  // The runner's state as last read while no controller existed.
  std::optional<TunnelState> nativeTunnelState;
  bool refreshTickRunning = false;
  bool preferencesLoaded = false;
  bool trayConnectRunning = false;
};

// Some action of the flow runs, so navigation and new actions wait.
bool isQuickConnectBusy(const HomeFlowState& state, const VpnControllerState* controller);
// The state the home page shows: a disconnect from the orb first, then the controller's or the
// runner's own state, then the countdown.
TunnelState homeTunnelState(const HomeFlowState& state, const VpnControllerState* controller);
// Signed in with a membership that ends after now.
bool hasActiveSubscription(const AuthState& auth, const QDateTime& now);
// The rail's destination for the step: 0 home, 1 countries, 2 plans (also vouchers), 3 account.
int navigationIndexOf(HomeFlowStep step);

}  // namespace ferrowyn::ui
