#include "ui/app/router/app_router_delegate.h"

namespace ferrowyn::ui {

AppRouterDelegate::AppRouterDelegate(AuthController& auth, QObject* parent)
    : QObject(parent), _auth(auth) {
  connect(&_auth, &AuthController::changed, this, &AppRouterDelegate::_syncWithAuthState);
  _syncWithAuthState();
}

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

void AppRouterDelegate::handleDidRemovePage() {
  if (_current.route == AppRoute::home || _current.route == AppRoute::splash) return;
  _requested = AppRoutePath{AppRoute::home};
  _syncWithAuthState();
}

void AppRouterDelegate::_syncWithAuthState() {
  const AppRoute guarded = guardRoute(_auth.state().status, _auth.isBootstrapping(),
                                      _current.route, _requested.route);
  if (guarded != _current.route) _current = AppRoutePath{guarded};
  emit changed();
}

}  // namespace ferrowyn::ui
