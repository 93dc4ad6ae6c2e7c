/*
 * Derives what the home flow shows from its stored flags and, when there is one, the connection
 * controller's state. The functions change nothing and take the time as an argument, so equal
 * inputs give equal answers.
 */
#include "ui/app/home_flow/home_flow_state.h"

namespace ferrowyn::ui {

bool isQuickConnectBusy(const HomeFlowState& state, const VpnControllerState* controller) {
  return state.isSigningOut || state.preparing || state.quickConnecting || state.disconnecting ||
         state.isSubscribing || (controller != nullptr && controller->isBusy());
}

TunnelState homeTunnelState(const HomeFlowState& state, const VpnControllerState* controller) {
  if (state.disconnecting) return TunnelState::disconnecting;
  if (controller != nullptr) {
    // An idle controller still outranks the runner's last reading: with nativeTunnelState at
    // connected the result is idle, or connecting while an action runs.
    if (controller->tunnelState != TunnelState::idle) return controller->tunnelState;
  } else if (state.nativeTunnelState && *state.nativeTunnelState != TunnelState::idle) {
    return *state.nativeTunnelState;
  }
  if (state.countdown || isQuickConnectBusy(state, controller)) return TunnelState::connecting;
  return TunnelState::idle;
}

bool hasActiveSubscription(const AuthState& auth, const QDateTime& now) {
  // The comparison is strict, so a membership ending exactly now no longer counts; one without an
  // end date never does.
  return auth.isAuthenticated() && auth.user && auth.user->expiresAt && *auth.user->expiresAt > now;
}

int navigationIndexOf(HomeFlowStep step) {
  switch (step) {
    case HomeFlowStep::countrySelection:
      return 1;
    case HomeFlowStep::subscription:
    case HomeFlowStep::redeem:
      return 2;
    case HomeFlowStep::account:
      return 3;
    case HomeFlowStep::countries:
      break;
  }
  return 0;
}

}  // namespace ferrowyn::ui
