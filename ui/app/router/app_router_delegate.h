#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include "ui/app/router/app_route.h"
#include "ui/app/router/home_flow_dependencies.h"
#include "ui/features/auth/presentation/auth_controller.h"
#include "ui/shared/navigation/navigator.h"

class QWidget;

namespace ferrowyn {
class BinaryMessenger;
}

namespace ferrowyn::ui {

class Analytics;
class InstallationIdentity;

// What the router's pages are built with: the app-wide objects of the composition root, the
// repositories the router owns, and the maker of the signed-in home flow.
struct AppRouterPages {
  AppLanguage& language;
  Ticker& ticker;
  Clock& clock;
  AppLifecycle& lifecycle;
  BinaryMessenger& messenger;
  InstallationIdentity& identity;
  Analytics& analytics;
  QString apiBaseUrl;

  CountriesRepository& countries;
  SubscriptionRepository& subscriptions;
  RedeemRepository& redeem;
  RegionPreferenceStore& regions;
  VpnRepository& vpn;
  VpnPlatformFactory platformFactory;
  HomeFlowFactory homeFlow;
};

// Which page fills the window: the requested route (what the platform, a page link or a page
// removal asked for) passed through the guard for the auth controller's state. Notifies
// `changed` after every sync, also when nothing changed; the update gate listens to it.
// build() makes the one navigator whose root page follows the current route.
class AppRouterDelegate : public QObject {
  Q_OBJECT

 public:
  AppRouterDelegate(AuthController& auth, AppRouterPages pages, QObject* parent = nullptr);
  ~AppRouterDelegate() override;

  AppRoutePath requestedPath() const { return _requested; }
  AppRoutePath currentPath() const { return _current; }

  void setInitialRoutePath(AppRoutePath path);
  void setNewRoutePath(AppRoutePath path);
  void goTo(AppRoute route);

  // The navigator (made on the first call, under the parent): one root page keyed by the
  // current route's name, so a change of route replaces it; pages pushed on top stay until the
  // route changes.
  Navigator* build(QWidget* parent);
  Navigator* navigator() const { return _navigator; }

 signals:
  void changed();

 private:
  void _syncWithAuthState();
  void _showCurrentRoute();
  QWidget* _buildRoute(AppRoute route);
  // The navigator removed the router's page (a back action): the sign-in pages fall back to
  // home, which the guard turns into the right page.
  void _handleDidRemovePage();
  QCoro::Task<void> _openPasswordReset();

  AuthController& _auth;
  AppRouterPages _pages;
  AppRoutePath _requested;
  AppRoutePath _current;
  QPointer<Navigator> _navigator;
};

}  // namespace ferrowyn::ui
