/*
 * Checks the functions that turn the home flow's state into what the user sees: whether the orb is
 * busy, which tunnel state the home page shows, whether the membership is active and which rail
 * entry is marked. The states are built by hand and passed in directly, so no widget, server or
 * event loop takes part. Where a controller matters, its state goes in as a pointer, and null
 * means that there is none. The current time is an argument too, which keeps the expiry checks
 * independent of the clock.
 */
#include "ui/app/home_flow/home_flow_state.h"

#include <gtest/gtest.h>

namespace ferrowyn::ui {
namespace {

VpnControllerState controllerIn(TunnelState state, bool reconnecting = false) {
  VpnControllerState controller;
  controller.tunnelState = state;
  controller.isReconnecting = reconnecting;
  return controller;
}

TEST(HomeFlowStateTest, EveryRunningActionMakesTheFlowBusy) {
  EXPECT_FALSE(isQuickConnectBusy({}, nullptr));
  // Each flag is set on an otherwise default state, which proves that it is enough on its own. A
  // new flag that should hold the orb has to be added to this list to be covered.
  for (bool HomeFlowState::*flag :
       {&HomeFlowState::isSigningOut, &HomeFlowState::preparing, &HomeFlowState::quickConnecting,
        &HomeFlowState::disconnecting, &HomeFlowState::isSubscribing}) {
    HomeFlowState state;
    state.*flag = true;
    EXPECT_TRUE(isQuickConnectBusy(state, nullptr));
  }
  // Redeeming and a running tray connect alone do not hold the orb.
  HomeFlowState redeeming;
  redeeming.isRedeeming = true;
  redeeming.trayConnectRunning = true;
  EXPECT_FALSE(isQuickConnectBusy(redeeming, nullptr));

  // With no flag set, the controller's state alone can make the flow busy.
  const VpnControllerState issuing = controllerIn(TunnelState::issuingConfig);
  EXPECT_TRUE(isQuickConnectBusy({}, &issuing));
  // A reconnect can be stopped from the orb.
  const VpnControllerState reconnecting = controllerIn(TunnelState::connecting, true);
  EXPECT_FALSE(isQuickConnectBusy({}, &reconnecting));
  const VpnControllerState failed = controllerIn(TunnelState::error);
  EXPECT_FALSE(isQuickConnectBusy({}, &failed));
}

// The rows pin an order of precedence. A disconnect from the orb comes first, then a controller
// that is not idle; an idle controller gives way to a running countdown. The runner's own state
// counts only when there is no controller.
TEST(HomeFlowStateTest, TheHomePageShowsTheFirstStateThatApplies) {
  struct Case {
    const char* name;
    HomeFlowState state;
    // Empty means no controller, which differs from an idle one: with the runner connected, empty
    // shows connected while an idle controller shows idle.
    std::optional<TunnelState> controller;
    TunnelState shown;
  };
  const auto with = [](auto change) {
    HomeFlowState state;
    change(state);
    return state;
  };
  const Case cases[] = {
      {"nothing known", {}, std::nullopt, TunnelState::idle},
      {"a disconnect from the orb wins over the controller",
       with([](HomeFlowState& s) { s.disconnecting = true; }), TunnelState::connected,
       TunnelState::disconnecting},
      {"the controller's own state", {}, TunnelState::issuingConfig, TunnelState::issuingConfig},
      {"a failed controller", {}, TunnelState::error, TunnelState::error},
      {"an idle controller during the countdown",
       with([](HomeFlowState& s) { s.countdown = 1; }), TunnelState::idle, TunnelState::connecting},
      {"an idle controller, nothing running", {}, TunnelState::idle, TunnelState::idle},
      {"the runner's tunnel from an earlier run",
       with([](HomeFlowState& s) { s.nativeTunnelState = TunnelState::connected; }), std::nullopt,
       TunnelState::connected},
      {"the runner's state is ignored while a controller exists",
       with([](HomeFlowState& s) { s.nativeTunnelState = TunnelState::connected; }),
       TunnelState::idle, TunnelState::idle},
      {"an idle runner during the countdown",
       with([](HomeFlowState& s) {
         s.nativeTunnelState = TunnelState::idle;
         s.countdown = 3;
       }),
       std::nullopt, TunnelState::connecting},
      {"a quick connect before the countdown",
       with([](HomeFlowState& s) { s.quickConnecting = true; }), std::nullopt,
       TunnelState::connecting},
      {"a runner in error", with([](HomeFlowState& s) { s.nativeTunnelState = TunnelState::error; }),
       std::nullopt, TunnelState::error},
  };
  for (const Case& c : cases) {
    // Lives outside the call because the function takes a pointer, and an empty optional becomes
    // null.
    std::optional<VpnControllerState> controller;
    if (c.controller) controller = controllerIn(*c.controller);
    EXPECT_EQ(homeTunnelState(c.state, controller ? &*controller : nullptr), c.shown) << c.name;
  }
}

// The expiry is an exclusive limit: with now at 12:00:00, an expiry at 12:00:01 is active and one
// at 12:00:00 is not. No expiry at all counts as no membership.
TEST(HomeFlowStateTest, AnActiveMembershipNeedsASessionAndAnExpiryAfterNow) {
  const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
  // The user is filled in for every status, so a false result comes from the status, the expiry or
  // the tokens and not from a missing user.
  const auto auth = [&](AuthStatus status, std::optional<QDateTime> expiry, bool tokens = true) {
    AuthState state;
    state.status = status;
    state.user = CurrentUser{QStringLiteral("u1"), QStringLiteral("a@b.c"), {}, {}, expiry};
    if (tokens) state.tokens = SessionTokens{};
    return state;
  };
  EXPECT_TRUE(hasActiveSubscription(auth(AuthStatus::authenticated, now.addSecs(1)), now));
  EXPECT_FALSE(hasActiveSubscription(auth(AuthStatus::authenticated, now), now));
  EXPECT_FALSE(hasActiveSubscription(auth(AuthStatus::authenticated, std::nullopt), now));
  // A failed refresh keeps the session, and with it the membership.
  EXPECT_TRUE(hasActiveSubscription(auth(AuthStatus::error, now.addDays(3)), now));
  // Same status and expiry as the check above; only the tokens are gone, and without them an error
  // status no longer counts as a session.
  EXPECT_FALSE(hasActiveSubscription(auth(AuthStatus::error, now.addDays(3), false), now));
  EXPECT_FALSE(hasActiveSubscription(auth(AuthStatus::unauthenticated, now.addDays(3)), now));
  EXPECT_FALSE(hasActiveSubscription(auth(AuthStatus::authenticating, now.addDays(3)), now));
}

// Five steps share four rail entries: redeeming has none of its own and marks the subscription
// entry, index 2.
TEST(HomeFlowStateTest, TheRailMarksTheStepsDestination) {
  EXPECT_EQ(navigationIndexOf(HomeFlowStep::countries), 0);
  EXPECT_EQ(navigationIndexOf(HomeFlowStep::countrySelection), 1);
  EXPECT_EQ(navigationIndexOf(HomeFlowStep::subscription), 2);
  EXPECT_EQ(navigationIndexOf(HomeFlowStep::redeem), 2);
  EXPECT_EQ(navigationIndexOf(HomeFlowStep::account), 3);
}

}  // namespace
}  // namespace ferrowyn::ui
