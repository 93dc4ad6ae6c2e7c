// Every page of the signed-in flow from the runner's minimum window size up to the large layout,
// in both languages: nothing scrolls sideways and no text is cut but with an ellipsis, with the
// built-in data and with an account whose names are as long as real ones get. The pages at the
// minimum width (and, for the long names, the large layout) go to build/screenshots/ for review.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QScrollBar>

#include "ui/app/home_flow/tests/home_flow_fixture.h"
#include "ui/core/testing/display_scale.h"
#include "ui/features/countries/presentation/country_selection_screen.h"
#include "ui/features/redeem/presentation/redeem_screen.h"
#include "ui/features/referrals/presentation/referral_screen.h"
#include "ui/features/subscriptions/presentation/order_list_screen.h"
#include "ui/features/subscriptions/presentation/payment_screen.h"
#include "ui/shared/background/shanshui_still_builder.h"
#include "ui/shared/testing/width_faults.h"

namespace ferrowyn::ui {
namespace {

using testing::drainEvents;
using testing::pumpUntil;

// The runner's minimum window size (its client area, in logical pixels).
constexpr QSize kNarrowest{480, 520};
// Between that and the large layout.
constexpr QSize kHalfWide{720, 600};
constexpr QSize kLarge{1280, 720};

class NarrowWindow : public ::testing::TestWithParam<const char*>,
                     public testing::HomeFlowFixture {
 protected:
  explicit NarrowWindow(std::string fixtureFile = {}, QString shotPrefix = QStringLiteral("narrow-"))
      : HomeFlowFixture(QString::fromUtf8(GetParam()), std::move(fixtureFile)),
        _shotPrefix(std::move(shotPrefix)) {}
  void SetUp() override { ASSERT_TRUE(serverOk()) << server.error(); }

  // The window as it is now at each size, ending large to go on from there; scrolled to the end
  // of its lists, for the rows below the first screen.
  void expectFits(const char* page, bool atEnd = false) {
    for (const QSize size : {kNarrowest, kHalfWide, kLarge}) {
      SCOPED_TRACE(::testing::Message() << page << " at " << size.width() << " x "
                                        << size.height());
      renderer.render(navigator, size);
      ASSERT_DOUBLE_EQ(navigator.devicePixelRatioF(), testing::registeredDisplayScale());
      if (atEnd) scrollToEnd();
      if (size == kNarrowest || (size == kLarge && _shootLarge)) {
        QString name = _shotPrefix + QString::fromLatin1(page);
        if (size == kLarge) name += QStringLiteral("-large");
        renderer.save(navigator, size, name);
      }
      const QStringList faults = testing::widthFaults(navigator);
      EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
      if (auto* devices = pushed<DeviceScreen>()) expectWithinWidth(devices->removeButtons());
    }
  }

  void scrollToEnd() {
    for (QAbstractScrollArea* area : navigator.findChildren<QAbstractScrollArea*>()) {
      area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    }
  }

  // Each button lies across the window's width, not beyond a side of it.
  void expectWithinWidth(const QList<QPushButton*>& buttons) {
    for (const QPushButton* b : buttons) {
      const int left = b->mapTo(&navigator, QPoint(0, 0)).x();
      EXPECT_TRUE(left >= 0 && left + b->width() <= navigator.width())
          << b->accessibleName().toStdString() << " spans " << left << " to "
          << left + b->width() << " in a window " << navigator.width() << " wide";
    }
  }

  void walkEveryPage();

  QString _shotPrefix;
  bool _shootLarge = false;
};

// The signed-in pages in the order a user meets them, each at every size; the lists also at
// their end.
void NarrowWindow::walkEveryPage() {
  open();
  rig.frames->runFor(std::chrono::milliseconds(500));
  expectFits("home-idle");

  connectThroughOrb();
  ASSERT_TRUE(ShanshuiStillBuilder::waitForBuilds(60000));
  drainEvents();
  rig.frames->runFor(std::chrono::milliseconds(2000));
  // The region title at its longest ("当前连接：香港" with the built-in data).
  expectFits("home-connected");

  navigate(1);
  ASSERT_TRUE(pumpUntil([&] {
    auto* selection = qobject_cast<CountrySelectionScreen*>(flow().page());
    return selection != nullptr && !selection->isLoading();
  }));
  expectFits("region");

  openPlans();
  expectFits("plans");

  planCard()->click();
  ASSERT_TRUE(pumpUntil([&] { return pushed<PaymentScreen>() != nullptr; }));
  drainEvents();
  expectFits("payment");
  closeTopPage();
  ASSERT_TRUE(pumpUntil([&] { return !flow().state().isSubscribing; }));

  button(QStringLiteral("我的订单 · 继续付款"))->click();
  ASSERT_TRUE(pumpUntil([&] {
    auto* list = pushed<OrderListScreen>();
    return list != nullptr && !list->isLoading();
  }));
  expectFits("orders");
  closeTopPage();

  openAccountPage();
  expectFits("account");

  menuRow(AccountScreen::MenuRow::referrals)->click();
  ASSERT_TRUE(pumpUntil([&] {
    auto* page = pushed<ReferralScreen>();
    return page != nullptr && page->summary().has_value();
  }));
  expectFits("referrals");
  expectFits("referrals-end", true);
  closeTopPage();

  DeviceScreen* devices = openDevicePage();
  ASSERT_NE(devices, nullptr);
  expectFits("devices");
  expectFits("devices-end", true);
  // The removal dialog names the device.
  ASSERT_FALSE(devices->removeButtons().isEmpty());
  devices->removeButtons().front()->click();
  ASSERT_TRUE(pumpUntil([&] { return button(QStringLiteral("确认移除")) != nullptr; }));
  expectFits("devices-remove-dialog");
  button(QStringLiteral("取消"))->click();
  ASSERT_TRUE(pumpUntil([&] { return button(QStringLiteral("取消")) == nullptr; }));
  closeTopPage();

  menuRow(AccountScreen::MenuRow::redeem)->click();
  ASSERT_TRUE(pumpUntil([&] { return qobject_cast<RedeemScreen*>(flow().page()) != nullptr; }));
  expectFits("vouchers");
}

TEST_P(NarrowWindow, EveryPageFitsItsWidth) {
  signIn();
  walkEveryPage();
}

INSTANTIATE_TEST_SUITE_P(Languages, NarrowWindow, ::testing::Values("zh", "en"));

// An account whose server-sent names run long: devices named in Latin and Chinese script, a plan
// name that needs two lines, long country names, an 80-character e-mail and a reward status the
// client does not know.
class LongNames : public NarrowWindow {
 protected:
  LongNames() : NarrowWindow(FERROWYN_LONG_NAMES_FIXTURE, QStringLiteral("long-names-")) {
    _shootLarge = true;
  }
  void signInLong() {
    signIn(QStringLiteral(
               "maximilian.alexander.featherstonehaugh-worthington.junior@long-names.example.org"),
           QStringLiteral("FerrowynLong1"));
  }
};

TEST_P(LongNames, EveryPageWithServerNamesFitsItsWidth) {
  signInLong();
  walkEveryPage();
}

INSTANTIATE_TEST_SUITE_P(Languages, LongNames, ::testing::Values("zh", "en"));

}  // namespace
}  // namespace ferrowyn::ui
