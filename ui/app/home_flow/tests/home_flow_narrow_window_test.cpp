// Every page of the signed-in flow from the runner's minimum window size up to the large layout,
// in both languages: nothing scrolls sideways and no text is cut but with an ellipsis. The pages
// at the minimum width go to build/screenshots/ for review.
#include <gtest/gtest.h>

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
  NarrowWindow() : HomeFlowFixture(QString::fromUtf8(GetParam())) {}
  void SetUp() override { ASSERT_TRUE(serverOk()) << server.error(); }

  // The window as it is now at each size, ending large to go on from there.
  void expectFits(const char* page) {
    for (const QSize size : {kNarrowest, kHalfWide, kLarge}) {
      SCOPED_TRACE(::testing::Message() << page << " at " << size.width() << " x "
                                        << size.height());
      renderer.render(navigator, size);
      ASSERT_DOUBLE_EQ(navigator.devicePixelRatioF(), testing::registeredDisplayScale());
      if (size == kNarrowest) {
        renderer.save(navigator, size, QStringLiteral("narrow-") + QString::fromLatin1(page));
      }
      const QStringList faults = testing::widthFaults(navigator);
      EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }
  }
};

TEST_P(NarrowWindow, EveryPageFitsItsWidth) {
  signIn();
  open();
  rig.frames->runFor(std::chrono::milliseconds(500));
  expectFits("home-idle");

  connectThroughOrb();
  ASSERT_TRUE(ShanshuiStillBuilder::waitForBuilds(60000));
  drainEvents();
  rig.frames->runFor(std::chrono::milliseconds(2000));
  // The longest region title: "当前连接：香港".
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
  closeTopPage();

  ASSERT_NE(openDevicePage(), nullptr);
  expectFits("devices");
  closeTopPage();

  menuRow(AccountScreen::MenuRow::redeem)->click();
  ASSERT_TRUE(pumpUntil([&] { return qobject_cast<RedeemScreen*>(flow().page()) != nullptr; }));
  expectFits("vouchers");
}

INSTANTIATE_TEST_SUITE_P(Languages, NarrowWindow, ::testing::Values("zh", "en"));

}  // namespace
}  // namespace ferrowyn::ui
