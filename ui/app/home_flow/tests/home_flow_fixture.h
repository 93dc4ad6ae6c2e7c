#pragma once

// The home flow as the router shows it: the root page of a navigator, over the dev server (the
// API), the runner's test double (the channel), an in-memory store and a fake clock. The fake
// runner acts like an engine: a connect makes it report "connected", a disconnect "idle".

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QStringList>
#include <QToolButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "native/channel/vpn_channel_contract.h"
#include "ui/core/async/completer.h"
#include "ui/app/home_flow/authenticated_home_flow.h"
#include "ui/core/device/installation_identity.h"
#include "ui/core/testing/dev_server.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_clock.h"
#include "ui/core/testing/fake_secure_store.h"
#include "ui/core/testing/ticker_rig.h"
#include "ui/features/account/presentation/account_screen.h"
#include "ui/features/auth/data/auth_repository.h"
#include "ui/features/auth/presentation/auth_controller.h"
#include "ui/features/countries/data/countries_repository.h"
#include "ui/features/countries/data/region_preference_store.h"
#include "ui/features/devices/presentation/device_screen.h"
#include "ui/features/home/presentation/home_screen.h"
#include "ui/features/home/presentation/home_top_bar.h"
#include "ui/features/redeem/data/redeem_repository.h"
#include "ui/features/subscriptions/data/subscription_repository.h"
#include "ui/features/subscriptions/presentation/subscription_screen.h"
#include "ui/features/vpn/data/vpn_repository.h"
#include "ui/features/vpn/platform/vpn_platform.h"
#include "ui/features/vpn/presentation/vpn_controller.h"
#include "ui/features/vpn/presentation/widgets/connect_orb.h"
#include "ui/features/vpn/tests/fake_runner.h"
#include "ui/features/vpn/tests/vpn_controller_test_support.h"
#include "ui/core/localization/translate.h"
#include "ui/shared/navigation/navigator.h"
#include "ui/shared/shell/navigation_rail.h"
#include "ui/shared/shell/windows_desktop_shell.h"
#include "ui/shared/widgets/text_field.h"
#include "ui/shared/overlay/snack_bar_host.h"
#include "ui/shared/testing/page_renderer.h"

namespace ferrowyn::ui::testing {

namespace method = vpn_channel::method;
using namespace std::chrono_literals;

inline const QString kDemoEmail = QStringLiteral("demo@ferrowyn.test");
inline const QString kDemoPassword = QStringLiteral("FerrowynDemo1");

// A store whose reads wait while the test holds it closed.
class GatedStore final : public SecureStore {
 public:
  explicit GatedStore(SecureStore& inner) : _inner(inner) {}
  // The value is read at once and handed over when the store opens.
  QCoro::Task<std::optional<QString>> read(QString key) override {
    std::optional<QString> value = co_await _inner.read(std::move(key));
    if (!_open) {
      Completer<void> gate;
      _gates.push_back(gate);
      co_await gate.wait();
    }
    co_return value;
  }
  QCoro::Task<void> write(QString key, QString value) override {
    return _inner.write(std::move(key), std::move(value));
  }
  QCoro::Task<void> remove(QString key) override { return _inner.remove(std::move(key)); }
  void close() { _open = false; }
  void open() {
    _open = true;
    for (Completer<void>& gate : _gates) gate.complete();
    _gates.clear();
  }

 private:
  SecureStore& _inner;
  bool _open = true;
  std::vector<Completer<void>> _gates;
};

class HomeFlowFixture {
 public:
  // An empty fixture file: the dev server's built-in accounts.
  explicit HomeFlowFixture(const QString& language = QStringLiteral("zh"),
                           std::string fixtureFile = {})
      : server(std::move(fixtureFile)), renderer(language) {
    runner.onCall = [this](const std::string& name) {
      if (!actLikeEngine) return;
      if (name == method::kConnectReality) runner.reportState(vpn_channel::kStateConnected);
      if (name == method::kDisconnectTunnel) runner.reportState(vpn_channel::kStateIdle);
    };
    snackBars = new SnackBarHost(&navigator, &snackClock);
    // Each message is recorded and then closed, so the next one in the queue shows.
    QObject::connect(snackBars, &SnackBarHost::shown, snackBars, [this](const QString& message) {
      messages.push_back(message);
      QTimer::singleShot(0, snackBars, [this] { snackBars->hideCurrent(); });
    });
    navigator.resize(1280, 720);
  }
  virtual ~HomeFlowFixture() = default;

  bool serverOk() const { return server.ok(); }

  void signIn(const QString& email = kDemoEmail, const QString& password = kDemoPassword) {
    runTask(auth.login(email, password));
    ASSERT_TRUE(auth.state().isAuthenticated());
    server.clearRequestLog();
  }

  HomeFlowDependencies dependencies() {
    return HomeFlowDependencies{
        .auth = auth,
        .countries = countries,
        .subscriptions = subscriptions,
        .redeem = redeem,
        .regions = regions,
        .vpn = vpn,
        .platformFactory = [this] { return createDefaultVpnPlatform(runner.appEnd(), store); },
        .language = renderer.language(),
        .ticker = rig.ticker,
        .clock = clock,
        .lifecycle = rig.lifecycle,
        .navigator = navigator,
        .identity = identity,
        .analytics = analytics,
        .apiBaseUrl = server.baseUrl(),
    };
  }

  // Shows the flow as the router's home route and waits for the home page's country list.
  AuthenticatedHomeFlow& open() {
    navigator.setRootPage(QStringLiteral("home"),
                          [this] { return new AuthenticatedHomeFlow(dependencies()); });
    navigator.show();
    EXPECT_TRUE(pumpUntil([this] { return home() != nullptr && !home()->isLoading(); }));
    return flow();
  }
  AuthenticatedHomeFlow& flow() {
    return *qobject_cast<AuthenticatedHomeFlow*>(navigator.rootPage());
  }
  bool isOpen() const { return qobject_cast<AuthenticatedHomeFlow*>(navigator.rootPage()); }
  // The route goes, as after sign-out.
  void close() {
    navigator.setRootPage(QStringLiteral("login"), [] { return new QWidget; });
    drainEvents();
  }

  HomeScreen* home() {
    auto* shown = isOpen() ? flow().page() : nullptr;
    return qobject_cast<HomeScreen*>(shown);
  }
  AccountScreen* account() { return qobject_cast<AccountScreen*>(flow().page()); }
  HomeFlowStep step() { return flow().state().step; }

  void tapOrb() {
    ASSERT_NE(home(), nullptr);
    ConnectOrb* orb = home()->orb();
    ASSERT_TRUE(orb->isTapEnabled());
    QTest::mouseClick(orb, Qt::LeftButton, {}, orb->drawingRect().center());
  }
  // The three countdown steps, each when its value shows.
  void runCountdown() {
    for (int value : {3, 2, 1}) {
      ASSERT_TRUE(pumpUntil([&] { return flow().state().countdown == value; })) << value;
      clock.advance(1s);
    }
  }
  bool waitForQuickConnectEnd() {
    return pumpUntil([this] { return isOpen() && !flow().state().quickConnecting; });
  }
  // Taps the orb and runs the countdown; the quick connect ends, connected or not.
  void quickConnectToItsEnd() {
    tapOrb();
    runCountdown();
    ASSERT_TRUE(waitForQuickConnectEnd());
  }
  // Taps the orb and runs the countdown to a connected tunnel.
  void connectThroughOrb() {
    tapOrb();
    runCountdown();
    ASSERT_TRUE(pumpUntil([&] { return flow().homeTunnelState() == TunnelState::connected; }));
    ASSERT_TRUE(waitForQuickConnectEnd());
  }
  // The 2 s timer's tick, and what it started.
  void tick() {
    clock.advance(AuthenticatedHomeFlow::kRefreshPeriod);
    drainEvents();
  }
  bool shownMessage(const QString& text) const { return messages.contains(text); }
  std::string lastMessage() const {
    return messages.isEmpty() ? std::string() : messages.last().toStdString();
  }

  // A visible button of the window (pages and dialogs) by its accessible name's key.
  QPushButton* button(const QString& key) {
    for (auto* b : navigator.findChildren<QPushButton*>()) {
      if (b->accessibleName() == i18n::tr(key) && b->isVisibleTo(&navigator)) return b;
    }
    return nullptr;
  }
  QAbstractButton* menuRow(AccountScreen::MenuRow row) { return account()->menuButton(row); }
  TextField* field(const QString& key) {
    for (auto* f : navigator.findChildren<TextField*>()) {
      if (f->edit()->accessibleName() == i18n::tr(key) && f->isVisibleTo(&navigator)) return f;
    }
    return nullptr;
  }
  // The rail's destination, as a click.
  void navigate(int index) {
    ASSERT_TRUE(flow().shell()->isLarge());
    QTest::mouseClick(flow().shell()->rail()->items().at(index), Qt::LeftButton);
  }
  void openAccountPage() {
    navigate(3);
    ASSERT_TRUE(pumpUntil([&] { return account() != nullptr; }));
  }
  // The account page's sign-out with its confirmation.
  void signOutFromAccountPage() {
    ASSERT_NE(account(), nullptr);
    QTest::mouseClick(menuRow(AccountScreen::MenuRow::logout), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return button(QStringLiteral("确认退出")) != nullptr; }));
    QTest::mouseClick(button(QStringLiteral("确认退出")), Qt::LeftButton);
  }

  // ---- the commerce pages ----

  // The page pushed over the flow, when it is one of these.
  template <typename Page>
  Page* pushed() {
    return qobject_cast<Page*>(navigator.topPage());
  }
  // Closes the top page as its back button would.
  void closeTopPage() {
    navigator.removePage(navigator.topPage());
    drainEvents();
  }

  void openPlans() {
    navigate(2);
    ASSERT_TRUE(pumpUntil([&] {
      auto* plans = qobject_cast<SubscriptionScreen*>(flow().page());
      return plans != nullptr && !plans->isLoading();
    }));
  }
  QPushButton* planCard() {
    for (auto* b : flow().page()->findChildren<QPushButton*>()) {
      if (b->isVisibleTo(flow().page()) && b->accessibleName().contains(QLatin1String("USDT"))) {
        return b;
      }
    }
    return nullptr;
  }
  std::string requestIdOf(const nlohmann::json& request) {
    return nlohmann::json::parse(request["body"].get<std::string>())["request_id"];
  }

  DeviceScreen* openDevicePage() {
    openAccountPage();
    menuRow(AccountScreen::MenuRow::devices)->click();
    EXPECT_TRUE(pumpUntil([&] {
      auto* page = pushed<DeviceScreen>();
      return page != nullptr && !page->isBusy() && page->snapshot().has_value();
    }));
    return pushed<DeviceScreen>();
  }
  QString currentDeviceId(DeviceScreen& page) {
    for (const BoundDevice& d : page.snapshot()->devices) {
      if (d.isCurrent) return d.deviceId;
    }
    return QString();
  }
  // Presses the remove button of this installation's card and confirms.
  void removeThisDevice(DeviceScreen& page) {
    const auto& devices = page.snapshot()->devices;
    int index = -1;
    for (int i = 0; i < devices.size(); ++i) {
      if (devices[i].isCurrent) index = i;
    }
    ASSERT_GE(index, 0);
    page.removeButtons()[index]->click();
    ASSERT_TRUE(pumpUntil([&] { return button(QStringLiteral("确认移除")) != nullptr; }));
    button(QStringLiteral("确认移除"))->click();
  }

  DevServer server;
  FakeSecureStore store;
  FakeClock clock{QDateTime::currentDateTimeUtc()};
  FakeClock snackClock;
  InstallationIdentity identity{store};
  RecordingAnalytics analytics{store, identity, clock};
  AuthController auth{std::make_unique<AuthRepository>(store, identity, clock, server.baseUrl())};
  CountriesRepository countries{clock, server.baseUrl()};
  SubscriptionRepository subscriptions{store, clock, server.baseUrl()};
  RedeemRepository redeem{clock, server.baseUrl()};
  GatedStore regionStore{store};
  RegionPreferenceStore regions{regionStore};
  VpnRepository vpn{clock, server.baseUrl()};
  PageRenderer renderer;
  TickerRig rig;
  FakeRunner runner;
  bool actLikeEngine = true;
  Navigator navigator;
  SnackBarHost* snackBars = nullptr;
  QStringList messages;
};

class HomeFlowTest : public ::testing::Test, public HomeFlowFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(serverOk()) << server.error(); }
};

}  // namespace ferrowyn::ui::testing
