#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <memory>
#include <vector>

#include "native/channel/in_process_messenger_pair.h"
#include "ui/app/app.h"
#include "ui/app/router/app_router.h"
#include "ui/core/testing/fake_app_lifecycle.h"
#include "ui/features/auth/presentation/login_screen.h"
#include "ui/features/auth/presentation/password_reset_screen.h"
#include "ui/features/auth/presentation/register_screen.h"
#include "ui/features/auth/presentation/splash_screen.h"
#include "ui/features/auth/tests/auth_test_fixture.h"
#include "ui/shared/navigation/navigator.h"
#include "ui/shared/shell/app_scaffold.h"
#include "ui/shared/widgets/text_field.h"

namespace ferrowyn::ui {
namespace {

using namespace ferrowyn::ui::testing;

// The whole root view on the dev server: the real composition, router and signed-out pages,
// with a home flow that only records what it was handed.
class AppRouterTest : public AuthTestBase {
 protected:
  void seedDemoSession() {
    auto seeding = makeRepository();
    storeDemoSession(*seeding);
  }

  void start() {
    auto ownStore = std::make_unique<FakeSecureStore>();
    ownStore->values() = store.values();
    ownStore->values().insert(AppLanguage::kStoreKey, QStringLiteral("zh"));
    composedStore = ownStore.get();
    auto composition = std::make_unique<AppComposition>(AppComposition::Parts{
        messengers.app_end(), std::move(ownStore), std::make_unique<FakeClock>(),
        std::make_unique<FakeAppLifecycle>(), server.baseUrl(), QStringLiteral("0.1.0+20")});
    AppSettings settings{[this](HomeFlowDependencies dependencies) {
                           homeNavigators.push_back(&dependencies.navigator);
                           return new QLabel(QStringLiteral("home"));
                         },
                         [](const QUrl&) { return true; },
                         ReleaseSource{server.baseUrl(), {"127.0.0.1", "127.0.0.1"}},
                         QStringLiteral("0.1.0+20")};
    app = std::make_unique<App>(std::move(composition), std::move(settings));
    app->resize(1280, 720);
    app->show();
    booting.emplace(app->bootstrap());
    ASSERT_TRUE(pumpUntil([&] { return app->router() != nullptr; }));
    QObject::connect(&delegate(), &AppRouterDelegate::changed,
                     [this] { shown.push_back(current()); });
  }

  AppRouterDelegate& delegate() { return app->router()->routerDelegate(); }
  AuthController& auth() { return app->composition().auth(); }
  AppRoute current() { return delegate().currentPath().route; }
  QWidget* page() { return app->navigator()->rootPage(); }
  template <typename Page>
  Page* pageAs() {
    return qobject_cast<Page*>(page());
  }
  bool settledOn(AppRoute route) {
    return pumpUntil([&] { return current() == route && auth().state().status != AuthStatus::authenticating; });
  }
  QPushButton* button(QWidget* on, const QString& text) {
    for (auto* b : on->findChildren<QPushButton*>()) {
      if (b->text() == text) return b;
    }
    return nullptr;
  }

  InProcessMessengerPair messengers;
  FakeSecureStore* composedStore = nullptr;
  std::unique_ptr<App> app;
  std::optional<QCoro::Task<void>> booting;
  std::vector<AppRoute> shown;
  std::vector<Navigator*> homeNavigators;
};

TEST_F(AppRouterTest, AStoredSessionShowsTheSplashPageThenTheHomeFlow) {
  seedDemoSession();
  start();
  EXPECT_EQ(current(), AppRoute::splash);
  EXPECT_NE(pageAs<SplashScreen>(), nullptr);
  ASSERT_TRUE(settledOn(AppRoute::home));
  // The flow is built once and pushes its pages on the router's navigator.
  ASSERT_EQ(homeNavigators.size(), 1u);
  EXPECT_EQ(homeNavigators[0], app->navigator());
  EXPECT_EQ(app->navigator()->depth(), 1);
  for (const AppRoute route : shown) EXPECT_NE(route, AppRoute::login);

  // Signed in, the sign-in pages are out of reach.
  delegate().goTo(AppRoute::login);
  EXPECT_EQ(current(), AppRoute::home);
  EXPECT_EQ(homeNavigators.size(), 1u) << "the same route keeps its page";
}

TEST_F(AppRouterTest, WithoutASessionTheSignInPagesLinkToEachOther) {
  start();
  ASSERT_TRUE(settledOn(AppRoute::login));
  ASSERT_NE(pageAs<LoginScreen>(), nullptr);
  button(page(), QStringLiteral("注册账号"))->click();
  EXPECT_EQ(current(), AppRoute::register_);
  ASSERT_NE(pageAs<RegisterScreen>(), nullptr);
  button(page(), QStringLiteral("已有账号，去登录"))->click();
  EXPECT_NE(pageAs<LoginScreen>(), nullptr);

  // Platform paths: "/register" is honoured, anything unknown is home, which means sign-in.
  delegate().setNewRoutePath(parseRoutePath(QStringLiteral("/register")));
  EXPECT_NE(pageAs<RegisterScreen>(), nullptr);
  delegate().setNewRoutePath(parseRoutePath(QStringLiteral("/devices")));
  EXPECT_EQ(delegate().requestedPath().route, AppRoute::home);
  EXPECT_NE(pageAs<LoginScreen>(), nullptr);

  // A back action on the registration page asks for home: the sign-in page.
  delegate().goTo(AppRoute::register_);
  app->navigator()->removePage(page());
  EXPECT_EQ(delegate().requestedPath().route, AppRoute::home);
  EXPECT_NE(pageAs<LoginScreen>(), nullptr);
  EXPECT_TRUE(homeNavigators.empty());
}

TEST_F(AppRouterTest, AFailedRestoreKeepsTheSplashPageUntilARetryEndsSignedOut) {
  // Entries that cannot be read fail the first restore; the retry clears them.
  store.values().insert(AuthRepository::kTokensKey, QStringLiteral("{not json"));
  store.values().insert(AuthRepository::kUserKey, QStringLiteral("[]"));
  start();
  ASSERT_TRUE(pumpUntil([&] { return auth().state().status == AuthStatus::error; }));
  auto* splash = pageAs<SplashScreen>();
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->statusLabel()->text(), QStringLiteral("无法读取登录信息，请重试。"));
  // A page link cannot leave the splash page while the restore has failed.
  delegate().goTo(AppRoute::login);
  EXPECT_EQ(pageAs<SplashScreen>(), splash);
  for (const AppRoute route : shown) EXPECT_EQ(route, AppRoute::splash);

  ASSERT_TRUE(splash->retryButton()->isVisibleTo(splash));
  splash->retryButton()->click();
  ASSERT_TRUE(settledOn(AppRoute::login));
  EXPECT_NE(pageAs<LoginScreen>(), nullptr);
  EXPECT_FALSE(composedStore->contains(AuthRepository::kTokensKey));
}

TEST_F(AppRouterTest, FailedSignInsStayAndSignOutReturnsToTheRequestedPage) {
  start();
  ASSERT_TRUE(settledOn(AppRoute::login));
  auto* login = pageAs<LoginScreen>();
  login->emailField()->setText(kDemoEmail);
  login->passwordField()->setText(QStringLiteral("wrong-password"));
  login->submitButton()->click();
  ASSERT_TRUE(pumpUntil([&] { return auth().state().status == AuthStatus::error; }));
  EXPECT_EQ(pageAs<LoginScreen>(), login) << "the same page, with its error line";
  EXPECT_TRUE(login->errorLine()->isVisibleTo(login));

  login->passwordField()->setText(kDemoPassword);
  login->submitButton()->click();
  ASSERT_TRUE(settledOn(AppRoute::home));
  runTask(auth().signOut());
  EXPECT_NE(pageAs<LoginScreen>(), nullptr);

  // From the registration page: a failure stays there, and after signing in and out again the
  // registration page comes back, since the request is kept.
  delegate().goTo(AppRoute::register_);
  runTask(auth().login(kDemoEmail, QStringLiteral("wrong-password")));
  EXPECT_NE(pageAs<RegisterScreen>(), nullptr);
  runTask(auth().login(kDemoEmail, kDemoPassword));
  EXPECT_EQ(current(), AppRoute::home);
  runTask(auth().signOut());
  EXPECT_NE(pageAs<RegisterScreen>(), nullptr);
}

TEST_F(AppRouterTest, TheResetPageOpensOverTheSignInPageAndClosesWithoutARouteChange) {
  start();
  ASSERT_TRUE(settledOn(AppRoute::login));
  auto* login = pageAs<LoginScreen>();
  button(login, QStringLiteral("忘记密码"))->click();
  ASSERT_EQ(app->navigator()->depth(), 2);
  auto* reset = qobject_cast<PasswordResetScreen*>(app->navigator()->topPage());
  ASSERT_NE(reset, nullptr);
  const auto shownBefore = shown.size();

  auto* back = qobject_cast<QToolButton*>(reset->findChild<AppScaffold*>()->leading());
  ASSERT_NE(back, nullptr);
  back->click();
  EXPECT_EQ(app->navigator()->depth(), 1);
  EXPECT_EQ(pageAs<LoginScreen>(), login);
  EXPECT_EQ(shown.size(), shownBefore) << "closing a pushed page is no back action";
  EXPECT_EQ(delegate().requestedPath().route, AppRoute::splash);
}

}  // namespace
}  // namespace ferrowyn::ui
