/*
 * Drives a HomeScreen against a local test server, a fake clock and a ticker moved by hand, and
 * checks what the page shows and which actions leave it. The tests build pages with makePage(),
 * wait through pumpUntil() where they need the country list, then change inputs, click or advance
 * frames. The callbacks write to chosen, accountOpened and renewed in the fixture, where a test
 * reads them back. PaintRecorder serves the two tests about the orb and the landscape beneath it.
 */
#include "ui/features/home/presentation/home_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "ui/core/testing/dev_server.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_clock.h"
#include "ui/core/testing/ticker_rig.h"
#include "ui/features/home/presentation/home_footer_bar.h"
#include "ui/features/home/presentation/home_top_bar.h"
#include "ui/features/vpn/presentation/widgets/connect_orb.h"
#include "ui/shared/background/shanshui_background.h"
#include "ui/shared/background/shanshui_still_builder.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;
using testing::DevServer;
using testing::FakeClock;
using testing::pumpUntil;
using testing::runTask;
using testing::TickerRig;

// Paint regions a widget received, in its own coordinates.
class PaintRecorder : public QObject {
 public:
  // Counting starts here, so a recorder is made only after the paints that don't matter. Qt drops
  // the filter when the recorder is destroyed, so it may go before the widget.
  explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
  QRegion painted;
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      // The regions are joined, so painted covers everything since the start, while paints counts
      // the single events.
      painted += static_cast<QPaintEvent*>(event)->region();
      ++paints;
    }
    // Lets the event go on, so the watched widget still paints.
    return false;
  }
};

class HomeScreenTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no page is built without a server.
  void SetUp() override { ASSERT_TRUE(server.ok()) << server.error(); }

  // The callbacks capture the fixture, so the page must not outlive it; held in a test body, it is
  // destroyed first.
  std::unique_ptr<HomeScreen> makePage(HomeScreenInputs inputs = {}) {
    HomeScreen::Actions actions;
    actions.onCountrySelected = [this](const CountrySummary& c) { chosen.push_back(c.code()); };
    actions.onOpenAccount = [this] { ++accountOpened; };
    actions.onRenew = [this] { ++renewed; };
    auto page = std::make_unique<HomeScreen>(repository, rig.ticker, clock, actions, inputs);
    // The pointer positions in the pull test, from (500, 100) to (500, 200), lie within this size.
    page->resize(1000, 720);
    return page;
  }
  // Also true after a failed answer: that load ends with a list too, only an empty one.
  static bool loaded(HomeScreen& page) { return !page.isLoading(); }
  // Sends a mouse click instead of calling the action, so the orb's own rules about taps are
  // tested as well.
  void tapOrb(HomeScreen& page) {
    ConnectOrb* orb = page.orb();
    QTest::mouseClick(orb, Qt::LeftButton, {}, orb->drawingRect().center());
  }

  // Members are built in this order: the repository takes the clock and the server's address, so
  // both must stand before it.
  DevServer server;
  FakeClock clock;
  CountriesRepository repository{clock, server.baseUrl()};
  TickerRig rig;
  QStringList chosen;
  int accountOpened = 0;
  int renewed = 0;
};

TEST_F(HomeScreenTest, WhileLoadingTheTitleSaysSoAndTheOrbCannotBeTapped) {
  // The delay of 400 ms leaves room for the checks below to meet the page while it is loading.
  server.script({.method = "GET", .path = "/api/v1/countries", .status = 200,
                 .body = R"({"data":[{"code":"SG","name":"Singapore"}]})", .delay_ms = 400});
  auto page = makePage();
  EXPECT_TRUE(page->isLoading());
  EXPECT_EQ(page->topBar()->regionTitle(), QStringLiteral("加载中"));
  EXPECT_FALSE(page->orb()->isTapEnabled());
  // Tapping all the same shows that the orb passes nothing on, not merely that it reports itself
  // disabled.
  tapOrb(*page);
  EXPECT_TRUE(chosen.isEmpty());

  ASSERT_TRUE(pumpUntil([&] { return loaded(*page); }));
  EXPECT_EQ(page->topBar()->regionTitle(), QStringLiteral("新加坡"));
  EXPECT_TRUE(page->orb()->isTapEnabled());
}

TEST_F(HomeScreenTest, AFailedLoadShowsNoRegionAndDisablesTheOrb) {
  server.script({.method = "GET", .path = "/api/v1/countries", .status = 500, .body = "", .times = 1});
  auto page = makePage();
  // The load completes in spite of the status 500, so the title moves on from loading to no
  // region.
  ASSERT_TRUE(pumpUntil([&] { return loaded(*page); }));
  EXPECT_EQ(page->topBar()->regionTitle(), QStringLiteral("暂无地区"));
  EXPECT_FALSE(page->orb()->isTapEnabled());
  EXPECT_FALSE(page->selectedCountry());
}

TEST_F(HomeScreenTest, TheOrbConnectsToThePreferredCountry) {
  struct Case {
    QString preferred;
    QString tapped;
  };
  // "sg" matches without regard to case. "DE" is not in the list and "" states no preference, so
  // both lead to HK, its first country.
  const Case cases[] = {{"sg", "SG"}, {"JP", "JP"}, {"DE", "HK"}, {"", "HK"}};
  for (const auto& c : cases) {
    // The cases share chosen, so a tap left over from the last one would spoil the comparison.
    chosen.clear();
    HomeScreenInputs inputs;
    inputs.preferredRegionCode = c.preferred;
    auto page = makePage(inputs);
    ASSERT_TRUE(pumpUntil([&] { return loaded(*page); }));
    tapOrb(*page);
    EXPECT_EQ(chosen, QStringList{c.tapped}) << c.preferred.toStdString();
  }
}

TEST_F(HomeScreenTest, PreparingOrBusyTakesTheTapAway) {
  auto page = makePage();
  ASSERT_TRUE(pumpUntil([&] { return loaded(*page); }));
  // Pointers to members let one body set each flag alone, on inputs that start from their
  // defaults.
  for (auto flag : {&HomeScreenInputs::preparing, &HomeScreenInputs::busy}) {
    HomeScreenInputs inputs;
    inputs.*flag = true;
    inputs.tunnelState = TunnelState::connecting;
    inputs.reconnecting = true;  // even a reconnecting orb takes no tap now
    page->setInputs(inputs);
    EXPECT_FALSE(page->orb()->isTapEnabled());
    tapOrb(*page);
  }
  EXPECT_TRUE(chosen.isEmpty());

  // A busy orb with the tap action takes it only while reconnecting.
  HomeScreenInputs reconnecting;
  reconnecting.tunnelState = TunnelState::connecting;
  reconnecting.reconnecting = true;
  page->setInputs(reconnecting);
  // With both flags off again the page has handed the tap action back, and without a preferred
  // code the tap goes to HK.
  tapOrb(*page);
  EXPECT_EQ(chosen, QStringList{"HK"});
}

TEST_F(HomeScreenTest, ConnectedWithAnotherPreferredRegionShowsTheHint) {
  HomeScreenInputs inputs;
  inputs.tunnelState = TunnelState::connected;
  inputs.connectingRegionCode = QStringLiteral("HK");
  inputs.preferredRegionCode = QStringLiteral("SG");
  auto page = makePage(inputs);
  ASSERT_TRUE(pumpUntil([&] { return loaded(*page); }));
  EXPECT_EQ(page->topBar()->regionTitle(), QStringLiteral("当前连接：香港"));
  EXPECT_EQ(page->hint(), QStringLiteral("下次连接：新加坡 · 断开后重新连接生效"));
  // Asks whether the label would show if the page did. The page is never shown here, so
  // isVisible() would be false either way.
  EXPECT_TRUE(page->findChild<QLabel*>("nextRegionHint")->isVisibleTo(page.get()));
  EXPECT_TRUE(page->background()->isActive());

  inputs.preferredRegionCode = QStringLiteral("HK");
  page->setInputs(inputs);
  EXPECT_FALSE(page->findChild<QLabel*>("nextRegionHint")->isVisibleTo(page.get()));

  // Disconnecting still counts as active for the title, but the landscape is active only while
  // connected.
  inputs.tunnelState = TunnelState::disconnecting;
  page->setInputs(inputs);
  EXPECT_EQ(page->topBar()->regionTitle(), QStringLiteral("当前连接：香港"));
  EXPECT_FALSE(page->background()->isActive());
}

TEST_F(HomeScreenTest, FooterForActiveExpiredAndNoMembershipAndRenewAlwaysWorks) {
  // There is no wait for the list, as the footer depends on the inputs and the clock alone.
  auto page = makePage();
  struct Case {
    std::optional<QDateTime> expiry;
    QString line;
    bool active;
  };
  // Read from the clock the page uses. 300 seconds ahead are 0 whole days plus the one in
  // progress, hence 1 day in the first case.
  const QDateTime now = clock.nowUtc();
  const QDateTime past = now.addDays(-3);
  const Case cases[] = {
      {now.addSecs(300), "已订阅 · 剩 1 天", true},
      {past, "已到期 · " + past.toLocalTime().date().toString("yyyy-MM-dd"), false},
      {std::nullopt, "未订阅", false},
  };
  for (const auto& c : cases) {
    HomeScreenInputs inputs;
    inputs.membershipExpiry = c.expiry;
    page->setInputs(inputs);
    EXPECT_EQ(page->footerBar()->membershipText(), c.line);
    EXPECT_EQ(page->footerBar()->showsActiveMembership(), c.active);
    // click() does nothing on a disabled button, so this is checked first. One click in each of
    // the three cases makes renewed 3.
    ASSERT_TRUE(page->footerBar()->renewButton()->isEnabled());
    page->footerBar()->renewButton()->click();
  }
  EXPECT_EQ(renewed, 3);
  page->topBar()->menuButton()->click();
  EXPECT_EQ(accountOpened, 1);
  EXPECT_EQ(page->topBar()->menuButton()->accessibleName(), QStringLiteral("账号"));
}

TEST_F(HomeScreenTest, PullingDownLoadsAgain) {
  auto page = makePage();
  ASSERT_TRUE(pumpUntil([&] { return loaded(*page); }));
  // Scripted after the first load, so the US title can only come from a second request.
  server.script({.method = "GET", .path = "/api/v1/countries", .status = 200,
                 .body = R"({"data":[{"code":"US","name":"United States"}]})"});
  page->show();
  page->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
  QTest::keyClick(page.get(), Qt::Key_F5);
  ASSERT_TRUE(pumpUntil([&] { return page->regionTitle() == QStringLiteral("美国"); }));
  // One request came from the page's constructor, the other from F5.
  EXPECT_EQ(server.countOf("GET", "/api/v1/countries"), 2);

  // Drags 100 pixels down with the left button; the third request is the sign that the pull loaded
  // again.
  const QPoint top(500, 100);
  QTest::mousePress(page.get(), Qt::LeftButton, {}, top);
  QTest::mouseMove(page.get(), top + QPoint(0, 100));
  QTest::mouseRelease(page.get(), Qt::LeftButton, {}, top + QPoint(0, 100));
  ASSERT_TRUE(pumpUntil([&] { return server.countOf("GET", "/api/v1/countries") == 3; }));
}

// While idle the orb breathes; the landscape behind it repaints only under the orb.
TEST_F(HomeScreenTest, AnIdleOrbRedrawsOnlyItselfOverTheStillLandscape) {
  auto page = makePage();
  page->show();
  ASSERT_TRUE(pumpUntil([&] { return loaded(*page); }));
  // Lets the first frames and their paints pass, so that the orb has looked at the landscape
  // before the recorders start.
  rig.frames->runFor(200ms);
  testing::drainEvents();
  PaintRecorder background(page->background());
  PaintRecorder orb(page->orb());
  for (int i = 0; i < 10; ++i) {
    rig.frames->advance(40ms);
    // Delivers the repaints of this step before the next one. Left to pile up, the ten steps of 40
    // ms could merge into fewer paints.
    testing::drainEvents();
  }
  // If the orb had not repainted, a count of 0 for the landscape would prove nothing.
  ASSERT_GT(orb.paints, 0);
  EXPECT_TRUE(page->orb()->laysWhatLiesBeneath());
  EXPECT_EQ(background.paints, 0) << "painted " << background.painted.boundingRect().x() << ","
                                  << background.painted.boundingRect().y() << " "
                                  << background.painted.boundingRect().width() << "x"
                                  << background.painted.boundingRect().height();
  EXPECT_FALSE(page->background()->isMoving());
}

TEST_F(HomeScreenTest, TheLandscapeChangingBeneathTheOrbIsPaintedBeneathItAgain) {
  auto page = makePage();
  page->show();
  ASSERT_TRUE(pumpUntil([&] { return loaded(*page); }));
  rig.frames->runFor(200ms);
  testing::drainEvents();
  // Has to hold at the start, or the false further down would not show a change.
  ASSERT_TRUE(page->orb()->laysWhatLiesBeneath());
  // In the page's coordinates. They equal the landscape's own, in which the recorder collects, as
  // the landscape fills the page from its origin.
  const QRect orbArea(page->orb()->mapTo(page.get(), QPoint(0, 0)), page->orb()->size());
  // Connected, the landscape clears over the whole page, beneath the orb too.
  HomeScreenInputs connected;
  connected.tunnelState = TunnelState::connected;
  page->setInputs(connected);
  // The reveal starts once its clear picture has been built on the worker.
  ASSERT_TRUE(ShanshuiStillBuilder::waitForBuilds(60000));
  testing::drainEvents();
  // Made after the events are drained, so it records only what the next frame causes.
  PaintRecorder background(page->background());
  rig.frames->advance(40ms);
  // Asked before the pending repaints are delivered, as painting may let the orb lay the landscape
  // itself again.
  EXPECT_FALSE(page->orb()->laysWhatLiesBeneath());
  testing::drainEvents();
  EXPECT_TRUE(background.painted.contains(orbArea));
}

}  // namespace
}  // namespace ferrowyn::ui
