/*
 * Keeps the requested route apart from the current one and derives the second from the first
 * through the guard. Route requests and auth changes end in the same sync, which updates the
 * current route, shows its page and then emits changed. The guard's answer is never written back
 * to the request, so a page refused now can still appear after a later auth change. Until build()
 * has made the navigator, syncs settle the route without building a page.
 */
#include "ui/app/router/app_router_delegate.h"

#include <memory>

#include "ui/core/async/detach.h"
#include "ui/features/auth/data/password_reset_repository.h"
#include "ui/features/auth/data/tunnel_recovery_check.h"
#include "ui/features/auth/presentation/login_screen.h"
#include "ui/features/auth/presentation/password_reset_screen.h"
#include "ui/features/auth/presentation/register_screen.h"
#include "ui/features/auth/presentation/splash_screen.h"
#include "ui/shared/navigation/navigator.h"

namespace ferrowyn::ui {

AppRouterDelegate::AppRouterDelegate(AuthController& auth, AppRouterPages pages, QObject* parent)
    : QObject(parent), _auth(auth), _pages(std::move(pages)) {
  connect(&_auth, &AuthController::changed, this, &AppRouterDelegate::_syncWithAuthState);
  // Takes in the state the controller already has, since its next signal may come much later.
  _syncWithAuthState();
}

AppRouterDelegate::~AppRouterDelegate() = default;

void AppRouterDelegate::setInitialRoutePath(AppRoutePath path) {
  _requested = path;
  _syncWithAuthState();
}

void AppRouterDelegate::setNewRoutePath(AppRoutePath path) {
  _requested = path;
  _syncWithAuthState();
}

void AppRouterDelegate::goTo(AppRoute route) {
  _requested = AppRoutePath{route};
  _syncWithAuthState();
}

void AppRouterDelegate::_handleDidRemovePage() {
  // The request is left alone and changed is not emitted, because the route itself did not move.
  if (_current.route == AppRoute::home || _current.route == AppRoute::splash) {
    // The guard keeps this route; put its page back.
    _showCurrentRoute();
    return;
  }
  // With register_ current and a signed-out status this gives login. After a failed sign-in the
  // status is error, and the guard keeps register_ instead.
  _requested = AppRoutePath{AppRoute::home};
  _syncWithAuthState();
}

void AppRouterDelegate::_syncWithAuthState() {
  const AppRoute guarded = guardRoute(_auth.state().status, _auth.isBootstrapping(),
                                      _current.route, _requested.route);
  if (guarded != _current.route) _current = AppRoutePath{guarded};
  // Runs before the signal, so listeners to changed find the new page already set.
  _showCurrentRoute();
  emit changed();
}

Navigator* AppRouterDelegate::build(QWidget* parent) {
  // The QPointer turns null when the navigator is deleted with its parent, and a later call then
  // makes a new one.
  if (_navigator) return _navigator;
  _navigator = new Navigator(parent);
  connect(_navigator, &Navigator::pageRemoved, this, [this](QWidget*, const QString& key) {
    // Only the router's own page counts; pages pushed over it close by themselves.
    if (!key.isEmpty()) _handleDidRemovePage();
  });
  _showCurrentRoute();
  return _navigator;
}

void AppRouterDelegate::_showCurrentRoute() {
  if (!_navigator) return;
  const AppRoute route = _current.route;
  // The route is captured by value, so the page built matches the key even if _current has moved
  // on.
  _navigator->setRootPage(appRouteName(route), [this, route] { return _buildRoute(route); });
}

QWidget* AppRouterDelegate::_buildRoute(AppRoute route) {
  AppRouterPages& p = _pages;
  switch (route) {
    case AppRoute::splash: {
      BinaryMessenger& messenger = p.messenger;
      return new SplashScreen(
          _auth, [this] { detach(_auth.bootstrap()); },
          [&messenger] { return tunnelRecoveryRequired(messenger); }, p.language, &p.ticker);
    }
    case AppRoute::login:
      return new LoginScreen(
          _auth, [this] { goTo(AppRoute::register_); }, [this] { _openPasswordReset(); },
          p.language, &p.ticker);
    case AppRoute::register_:
      return new RegisterScreen(_auth, [this] { goTo(AppRoute::login); }, p.language, &p.ticker);
    case AppRoute::home:
      // Calling an empty std::function would throw std::bad_function_call.
      if (!p.homeFlow) return nullptr;
      return p.homeFlow(HomeFlowDependencies{
          .auth = _auth,
          .countries = p.countries,
          .subscriptions = p.subscriptions,
          .redeem = p.redeem,
          .regions = p.regions,
          .vpn = p.vpn,
          .platformFactory = p.platformFactory,
          .language = p.language,
          .ticker = p.ticker,
          .clock = p.clock,
          .lifecycle = p.lifecycle,
          .navigator = *_navigator,
          .identity = p.identity,
          .analytics = p.analytics,
          .apiBaseUrl = p.apiBaseUrl,
      });
  }
  return nullptr;
}

QCoro::Task<void> AppRouterDelegate::_openPasswordReset() {
  QPointer<Navigator> navigator = _navigator;
  if (!navigator) co_return;
  // The page closes itself after a successful reset and with its back button.
  auto opened = std::make_shared<QPointer<QWidget>>();
  // The page needs this callback before its own pointer exists, so the shared holder is filled in
  // after construction. Both pointers are weak: once the navigator or the page is deleted, a late
  // call does nothing.
  const auto close = [navigator, opened] {
    if (navigator && *opened) navigator->removePage(*opened);
  };
  auto* page = new PasswordResetScreen(
      std::make_unique<PasswordResetRepository>(_pages.clock, _pages.apiBaseUrl), close, close,
      _pages.language);
  *opened = page;
  try {
    // The result is not used: neither the request nor the current route changes when the page
    // closes.
    co_await navigator->push<bool>(page);
  } catch (...) {
    // The navigator went away with the page.
  }
}

}  // namespace ferrowyn::ui
