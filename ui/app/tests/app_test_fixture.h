#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <memory>
#include <optional>
#include <vector>

#include "ui/app/app.h"
#include "ui/app/home_flow/authenticated_home_flow.h"
#include "ui/app/router/app_router.h"
#include "ui/core/testing/fake_app_lifecycle.h"
#include "ui/features/auth/tests/auth_test_fixture.h"
#include "ui/features/vpn/tests/fake_runner.h"
#include "ui/shared/navigation/navigator.h"

namespace ferrowyn::ui::testing {

// The whole root view on the dev server: the real composition, router and signed-out pages,
// with a home flow that only records what it was handed.
class AppTestBase : public AuthTestBase {
 protected:
  void seedDemoSession() {
    auto seeding = makeRepository();
    storeDemoSession(*seeding);
  }

  void start(const QString& language = QStringLiteral("zh")) {
    auto ownStore = std::make_unique<FakeSecureStore>();
    ownStore->values() = store.values();
    ownStore->values().insert(AppLanguage::kStoreKey, language);
    composedStore = ownStore.get();
    auto composition = std::make_unique<AppComposition>(AppComposition::Parts{
        runner.appEnd(), std::move(ownStore), std::make_unique<FakeClock>(),
        std::make_unique<FakeAppLifecycle>(), server.baseUrl(), QStringLiteral("0.1.0+20")});
    AppSettings settings{[this](HomeFlowDependencies dependencies) -> QWidget* {
                           homeNavigators.push_back(&dependencies.navigator);
                           if (realHomeFlow) {
                             return createAuthenticatedHomeFlow(std::move(dependencies));
                           }
                           return new QLabel(QStringLiteral("home"));
                         },
                         [this](const QUrl& address) {
                           opened.push_back(address.toString());
                           return true;
                         },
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

  // Work still waiting when the root goes (start-up events, a fetch) ends cancelled on the next
  // turns; let it end before the process does.
  void TearDown() override {
    app.reset();
    drainEvents();
    AuthTestBase::TearDown();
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

  // The runner's end of the channel, answering as an idle runner.
  FakeRunner runner;
  // The signed-in home flow itself instead of a page that records what it was handed.
  bool realHomeFlow = false;
  FakeSecureStore* composedStore = nullptr;
  std::unique_ptr<App> app;
  std::optional<QCoro::Task<void>> booting;
  std::vector<AppRoute> shown;
  std::vector<Navigator*> homeNavigators;
  std::vector<QString> opened;
};

}  // namespace ferrowyn::ui::testing
