#include "ui/app/app_composition.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <memory>

#include "native/channel/in_process_messenger_pair.h"
#include "ui/app/app.h"
#include "ui/app/router/app_router.h"
#include "ui/features/auth/presentation/login_screen.h"
#include "ui/shared/navigation/navigator.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_app_lifecycle.h"
#include "ui/core/testing/fake_clock.h"
#include "ui/core/testing/fake_secure_store.h"
#include "ui/core/testing/silent_server.h"
#include "ui/features/auth/data/auth_repository.h"

namespace ferrowyn::ui {
namespace {

using testing::FakeAppLifecycle;
using testing::FakeClock;
using testing::FakeSecureStore;
using testing::pumpUntil;
using testing::SilentServer;

// The API never answers, so analytics' start-up events and the update check are still waiting
// at teardown.
class AppCompositionTest : public ::testing::Test {
 protected:
  std::unique_ptr<AppComposition> compose(const QString& storedLanguage) {
    auto store = std::make_unique<FakeSecureStore>();
    store->values().insert(AppLanguage::kStoreKey, storedLanguage);
    _store = store.get();
    return std::make_unique<AppComposition>(AppComposition::Parts{
        messengers.app_end(), std::move(store), std::make_unique<FakeClock>(),
        std::make_unique<FakeAppLifecycle>(), server.baseUrl(), QStringLiteral("0.1.0+1")});
  }

  // The silent server stands in for the website too, so the update check is still waiting at
  // teardown as well.
  AppSettings settings() {
    return AppSettings{[](HomeFlowDependencies) { return new QLabel(QStringLiteral("home")); },
                       [](const QUrl&) { return true; },
                       ReleaseSource{server.baseUrl(), {"127.0.0.1", "127.0.0.1"}},
                       QStringLiteral("0.1.0+1")};
  }

  InProcessMessengerPair messengers;
  SilentServer server;
  FakeSecureStore* _store = nullptr;
};

TEST_F(AppCompositionTest, StartsLanguageSessionAndAnalyticsFromOneRoot) {
  auto composition = compose(QStringLiteral("en"));
  AppComposition& app = *composition;
  auto rootOwner = std::make_unique<App>(std::move(composition), settings());
  App& root = *rootOwner;
  EXPECT_EQ(&root.composition(), &app);
  EXPECT_EQ(&app.messenger(), &messengers.app_end());
  EXPECT_EQ(root.router(), nullptr) << "the router waits for the language";

  auto starting = root.bootstrap();
  ASSERT_TRUE(pumpUntil([&] { return app.language().languageCode() == QLatin1String("en"); }));
  EXPECT_EQ(root.windowTitle(), QStringLiteral("Ferrowyn VPN"));
  EXPECT_EQ(QLocale().language(), QLocale::English);
  ASSERT_NE(root.router(), nullptr);
  // No stored session: the restore ends signed out without asking the API.
  ASSERT_TRUE(pumpUntil([&] { return app.auth().state().status == AuthStatus::unauthenticated; }));
  EXPECT_FALSE(app.auth().isBootstrapping());
  ASSERT_TRUE(pumpUntil([&] { return qobject_cast<LoginScreen*>(root.navigator()->rootPage()); }));
  // "app_open" went out to the API of the composition.
  ASSERT_TRUE(pumpUntil([&] { return server.accepted() == 2; }));
  // The device id it sent is the one identity of the run.
  EXPECT_FALSE(_store->value(InstallationIdentity::kStoreKey).isEmpty());

  root.resize(1280, 720);
  QDir().mkpath(QStringLiteral(FERROWYN_SCREENSHOT_DIR));
  EXPECT_TRUE(root.grab().save(QStringLiteral(FERROWYN_SCREENSHOT_DIR "/app_root_en.png")));

  // The analytics call still waits on the silent server: its cancellation runs on the next turn
  // after the root goes, and only then is its frame freed.
  rootOwner.reset();
  testing::drainEvents();
}

TEST_F(AppCompositionTest, TheRootTearsDownPagesFirstAndWorkInFlightEndsCancelled) {
  auto root = std::make_unique<App>(compose(QStringLiteral("zh")), settings());
  auto starting = root->bootstrap();
  // The start-up events and the update check both wait on the silent server.
  ASSERT_TRUE(pumpUntil([&] { return server.accepted() == 2; }));
  EXPECT_EQ(root->windowTitle(), QStringLiteral("澜帆 VPN"));
  // A language change saved while the root goes away: its write is queued behind nothing and
  // the selector page is deleted before the language it holds.
  auto* dropDown = root->findChild<QComboBox*>();
  ASSERT_TRUE(dropDown);
  emit dropDown->activated(2);
  root.reset();
  // Analytics' waiting exchange and the queued write end without resuming into the gone
  // objects (the asan preset checks this and that no coroutine frame is left behind).
  testing::drainEvents();
}

}  // namespace
}  // namespace ferrowyn::ui
