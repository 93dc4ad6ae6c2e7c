#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace ferrowyn::ui {

class Analytics;
class AppLanguage;
class AppLifecycle;
class AuthController;
class Clock;
class CountriesRepository;
class InstallationIdentity;
class Navigator;
class RedeemRepository;
class RegionPreferenceStore;
class SubscriptionRepository;
class Ticker;
class VpnRepository;
class WindowsVpnPlatform;

// Makes the connection bridge (createDefaultVpnPlatform on the messenger and the store); called
// once by the home flow, on first use.
using VpnPlatformFactory = std::function<std::unique_ptr<WindowsVpnPlatform>()>;

// What the router hands the signed-in home flow. The repositories and the store belong to the
// router and outlive the flow; the rest belongs to the composition root.
struct HomeFlowDependencies {
  AuthController& auth;
  CountriesRepository& countries;
  SubscriptionRepository& subscriptions;
  RedeemRepository& redeem;
  RegionPreferenceStore& regions;
  VpnRepository& vpn;
  VpnPlatformFactory platformFactory;

  AppLanguage& language;
  Ticker& ticker;
  Clock& clock;
  AppLifecycle& lifecycle;
  // The router's navigator: pages pushed over the flow (payment, orders, referrals, devices,
  // password reset) go here.
  Navigator& navigator;
  // Sent with every connection controller's profile request and events.
  InstallationIdentity& identity;
  Analytics& analytics;
  // For the pages the flow builds itself (the password reset of the account page's form).
  QString apiBaseUrl;
};

// Builds the home flow's root widget; the router calls it whenever the home route is shown.
using HomeFlowFactory = std::function<QWidget*(HomeFlowDependencies dependencies)>;

}  // namespace ferrowyn::ui
