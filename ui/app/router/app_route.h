#pragma once

#include <QString>

#include "ui/features/auth/presentation/auth_state.h"

namespace ferrowyn::ui {

// The four pages that can fill the window, in this order.
enum class AppRoute { splash, home, login, register_ };

// "splash", "home", "login" or "register": also the page's key, so a change of route replaces it.
QString appRouteName(AppRoute route);

// The router's configuration: one route.
struct AppRoutePath {
  AppRoute route = AppRoute::splash;
  friend bool operator==(const AppRoutePath&, const AppRoutePath&) = default;
};

// "/login", "/register" and "/splash" by exact comparison; every other path is home ("/").
AppRoutePath parseRoutePath(const QString& path);
QString restoreRoutePath(const AppRoutePath& path);

// What may be shown for a requested route: no signed-out user reaches home, no signed-in user
// stays on the sign-in pages, and a restore in progress keeps the splash page.
AppRoute guardRoute(AuthStatus status, bool bootstrapping, AppRoute current, AppRoute requested);

}  // namespace ferrowyn::ui
