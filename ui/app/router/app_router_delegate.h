#pragma once

#include <QObject>

#include "ui/app/router/app_route.h"
#include "ui/features/auth/presentation/auth_controller.h"

namespace ferrowyn::ui {

// Which page fills the window: the requested route (what the platform, a page link or a page
// removal asked for) passed through the guard for the auth controller's state. Notifies
// `changed` after every sync, also when nothing changed; the update gate listens to it.
class AppRouterDelegate : public QObject {
  Q_OBJECT

 public:
  explicit AppRouterDelegate(AuthController& auth, QObject* parent = nullptr);

  AppRoutePath requestedPath() const { return _requested; }
  AppRoutePath currentPath() const { return _current; }

  void setInitialRoutePath(AppRoutePath path);
  void setNewRoutePath(AppRoutePath path);
  void goTo(AppRoute route);
  // The navigator removed its page (a back action): the sign-in pages fall back to home, which
  // the guard turns into the right page.
  void handleDidRemovePage();

 signals:
  void changed();

 private:
  void _syncWithAuthState();

  AuthController& _auth;
  AppRoutePath _requested;
  AppRoutePath _current;
};

}  // namespace ferrowyn::ui
