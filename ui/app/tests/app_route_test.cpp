/*
 * Checks the route functions as plain tables, with no window, controller or server. The first test
 * covers parsing, restoring and one name; the second feeds the guard combinations of its four
 * arguments and compares the route it returns.
 */
#include <gtest/gtest.h>

#include "ui/app/router/app_route.h"

namespace ferrowyn::ui {
namespace {

using R = AppRoute;
using S = AuthStatus;

TEST(AppRouteTest, PathsParseExactlyAndEverythingElseIsHome) {
  // Comparison is exact: a capital letter, a trailing slash or an empty path misses the three
  // known paths and ends at home.
  const struct {
    const char* path;
    AppRoute route;
  } cases[] = {{"/login", R::login},   {"/register", R::register_}, {"/splash", R::splash},
               {"/", R::home},         {"/Login", R::home},         {"/login/", R::home},
               {"/devices", R::home},  {"", R::home}};
  for (const auto& c : cases) EXPECT_EQ(parseRoutePath(c.path).route, c.route) << c.path;
  // Each route must survive the trip to a path and back, so a new route needs an entry in both
  // functions.
  for (const AppRoute route : {R::splash, R::home, R::login, R::register_}) {
    EXPECT_EQ(parseRoutePath(restoreRoutePath({route})).route, route);
  }
  EXPECT_EQ(restoreRoutePath({R::home}), "/");
  EXPECT_EQ(appRouteName(R::register_), "register");
}

TEST(AppRouteTest, TheGuard) {
  // The last column is the expected result. The two signed-out and signed-in rows with a restore
  // in progress show that a settled status wins over the flag; the later rows cover authenticating
  // and error.
  const struct {
    AuthStatus status;
    bool bootstrapping;
    AppRoute current;
    AppRoute requested;
    AppRoute shown;
  } cases[] = {
      {S::unauthenticated, false, R::home, R::register_, R::register_},
      {S::unauthenticated, true, R::splash, R::home, R::login},
      {S::unauthenticated, false, R::register_, R::splash, R::login},
      {S::authenticated, false, R::login, R::login, R::home},
      {S::authenticated, true, R::splash, R::register_, R::home},
      {S::authenticating, true, R::home, R::home, R::splash},
      {S::error, true, R::login, R::login, R::splash},
      {S::authenticating, false, R::home, R::login, R::home},
      {S::error, false, R::home, R::splash, R::home},
      {S::error, false, R::splash, R::register_, R::register_},
      {S::authenticating, false, R::login, R::register_, R::register_},
      {S::error, false, R::register_, R::login, R::login},
      {S::authenticating, false, R::splash, R::splash, R::login},
      {S::error, false, R::splash, R::home, R::login},
      {S::error, false, R::login, R::home, R::login},
      {S::authenticating, false, R::register_, R::splash, R::register_},
  };
  for (const auto& c : cases) {
    // The message spells out the inputs, since the rows have no names to tell them apart.
    EXPECT_EQ(guardRoute(c.status, c.bootstrapping, c.current, c.requested), c.shown)
        << static_cast<int>(c.status) << c.bootstrapping << " " << appRouteName(c.current).toStdString()
        << " → " << appRouteName(c.requested).toStdString();
  }
}

}  // namespace
}  // namespace ferrowyn::ui
