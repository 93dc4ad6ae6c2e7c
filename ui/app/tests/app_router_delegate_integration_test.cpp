/*
 * Drives the delegate with a real auth controller and the fixture's server, and looks at routes
 * rather than pages. A test prepares the session or the server, calls start() and then
 * finishRestore(), and reads the current route in between and after. Sign-ins and sign-outs run to
 * their end before the next check, so each expectation sees a settled state.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "ui/app/router/app_router_delegate.h"
#include "ui/features/auth/tests/auth_test_fixture.h"

namespace ferrowyn::ui {
namespace {

using namespace ferrowyn::ui::testing;

class AppRouterDelegateTest : public AuthTestBase {
 protected:
  // As at start-up: the restore is under way before the router exists.
  void start() {
    controller = std::make_unique<AuthController>(makeRepository());
    restoring.emplace(controller->bootstrap());
    delegate = std::make_unique<AppRouterDelegate>(*controller);
    // Connected after the delegate is made, so the sync in its constructor is not recorded in
    // shown.
    QObject::connect(delegate.get(), &AppRouterDelegate::changed,
                     [this] { shown.push_back(delegate->currentPath().route); });
  }
  AppRoute current() const { return delegate->currentPath().route; }

  // Moves the task out, so it is called at most once after each start().
  void finishRestore() { runTask(std::move(*restoring)); }

  // Declared before the restore task and the delegate, which both use the controller and so have
  // to be destroyed first.
  std::unique_ptr<AuthController> controller;
  std::optional<QCoro::Task<void>> restoring;
  std::unique_ptr<AppRouterDelegate> delegate;
  std::vector<AppRoute> shown;
};

TEST_F(AppRouterDelegateTest, AStoredSessionLeadsFromSplashToHome) {
  auto seeding = makeRepository();
  // The session has to be stored before start(), which begins the restore.
  storeDemoSession(*seeding);
  start();
  EXPECT_EQ(current(), AppRoute::splash);
  finishRestore();
  EXPECT_EQ(current(), AppRoute::home);
}

TEST_F(AppRouterDelegateTest, NoSessionLeadsToSignInOrTheRequestedRegistration) {
  start();
  // Arrives while the restore runs, so it is only remembered; the guard grants it once the status
  // is signed out.
  delegate->setInitialRoutePath(parseRoutePath("/register"));
  finishRestore();
  EXPECT_EQ(current(), AppRoute::register_);
  delegate->handleDidRemovePage();  // back from registration requests home
  EXPECT_EQ(delegate->requestedPath().route, AppRoute::home);
  EXPECT_EQ(current(), AppRoute::login);
}

TEST_F(AppRouterDelegateTest, AFailedRestoreKeepsTheSplashPageUntilARetryEnds) {
  auto seeding = makeRepository();
  storeDemoSession(*seeding);
  server.stop();
  start();
  finishRestore();
  EXPECT_EQ(controller->state().status, AuthStatus::error);
  EXPECT_EQ(current(), AppRoute::splash);
  delegate->goTo(AppRoute::login);
  // Login was requested in the error state, so the guard can only answer splash if the controller
  // still reports bootstrapping; otherwise login would be shown.
  EXPECT_EQ(current(), AppRoute::splash);
  for (const AppRoute route : shown) EXPECT_EQ(route, AppRoute::splash);
}

TEST_F(AppRouterDelegateTest, FailedSignInsStayAndSignOutReturnsToTheRequestedPage) {
  start();
  finishRestore();
  runTask(controller->login(kDemoEmail, QStringLiteral("wrong-password")));
  EXPECT_EQ(controller->state().status, AuthStatus::error);
  EXPECT_EQ(current(), AppRoute::login);

  delegate->goTo(AppRoute::register_);
  runTask(controller->login(kDemoEmail, QStringLiteral("wrong-password")));
  EXPECT_EQ(current(), AppRoute::register_);

  runTask(controller->login(kDemoEmail, kDemoPassword));
  EXPECT_EQ(current(), AppRoute::home);
  delegate->goTo(AppRoute::login);
  EXPECT_EQ(current(), AppRoute::home);
  // Refused while signed in but kept as the request. It replaces the login request before it, so
  // signing out leads to registration.
  delegate->goTo(AppRoute::register_);
  runTask(controller->signOut());
  EXPECT_EQ(current(), AppRoute::register_);
}

}  // namespace
}  // namespace ferrowyn::ui
