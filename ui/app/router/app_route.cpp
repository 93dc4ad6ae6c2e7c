/*
 * Translates routes to names and paths and decides which route may be shown. Parsing undoes
 * restoring for each of the four routes, and an unmatched path falls back to home. The guard keeps
 * no state: a signed-in or signed-out status settles the answer first, and only the authenticating
 * and error states go on to the restore flag and the current route.
 */
#include "ui/app/router/app_route.h"

namespace ferrowyn::ui {

QString appRouteName(AppRoute route) {
  switch (route) {
    case AppRoute::splash:
      return QStringLiteral("splash");
    case AppRoute::home:
      return QStringLiteral("home");
    case AppRoute::login:
      return QStringLiteral("login");
    case AppRoute::register_:
      return QStringLiteral("register");
  }
  return QStringLiteral("home");
}

AppRoutePath parseRoutePath(const QString& path) {
  if (path == QLatin1String("/login")) return {AppRoute::login};
  if (path == QLatin1String("/register")) return {AppRoute::register_};
  if (path == QLatin1String("/splash")) return {AppRoute::splash};
  return {AppRoute::home};
}

QString restoreRoutePath(const AppRoutePath& path) {
  switch (path.route) {
    case AppRoute::splash:
      return QStringLiteral("/splash");
    case AppRoute::home:
      return QStringLiteral("/");
    case AppRoute::login:
      return QStringLiteral("/login");
    case AppRoute::register_:
      return QStringLiteral("/register");
  }
  return QStringLiteral("/");
}

AppRoute guardRoute(AuthStatus status, bool bootstrapping, AppRoute current, AppRoute requested) {
  switch (status) {
    case AuthStatus::unauthenticated:
      return requested == AppRoute::register_ ? AppRoute::register_ : AppRoute::login;
    case AuthStatus::authenticated:
      return AppRoute::home;
    case AuthStatus::authenticating:
    case AuthStatus::error:
      break;
  }
  // Tested before the current route, so a restore that ended in error still holds the splash page:
  // error, true, login, login gives splash.
  if (bootstrapping) return AppRoute::splash;
  if (current == AppRoute::home) return AppRoute::home;
  const bool signInPageRequested = requested == AppRoute::login || requested == AppRoute::register_;
  if (signInPageRequested) return requested;
  // Splash may not stay once the restore is over: splash with home requested gives login, while
  // register_ with splash requested stays register_.
  return current == AppRoute::splash ? AppRoute::login : current;
}

}  // namespace ferrowyn::ui
