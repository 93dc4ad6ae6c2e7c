// Every page of the signed-in flow, and its dialogs, as a screen reader reads them: no name or
// description holds an icon glyph and no control that takes the focus goes unnamed, in both
// languages.
#include <gtest/gtest.h>

#include "ui/app/home_flow/tests/home_flow_fixture.h"
#include "ui/features/countries/presentation/country_selection_screen.h"
#include "ui/features/redeem/presentation/redeem_screen.h"
#include "ui/features/referrals/presentation/referral_screen.h"
#include "ui/features/subscriptions/presentation/order_list_screen.h"
#include "ui/features/subscriptions/presentation/payment_screen.h"
#include "ui/shared/accessibility/kit_accessibility.h"
#include "ui/shared/testing/accessible_tree_faults.h"
#include "ui/shared/widgets/scroll_area_accessible.h"

namespace ferrowyn::ui {
namespace {

using testing::drainEvents;
using testing::pumpUntil;

class AccessibleNames : public ::testing::TestWithParam<const char*>,
                        public testing::HomeFlowFixture {
 protected:
  AccessibleNames() : HomeFlowFixture(QString::fromUtf8(GetParam())) {
    // As the application's start installs them.
    installScrollAreaAccessibility();
    installKitAccessibility();
  }
  // A fatal assertion here keeps the test body from running when the fixture's server did not
  // start.
  void SetUp() override { ASSERT_TRUE(serverOk()) << server.error(); }

  // Pending events are handled first, so the tree is read after queued updates. The check covers
  // everything under the navigator, so an open dialog is read along with the page below it. A
  // fault is reported under the given label without stopping the walk.
  void expectReadable(const char* page) {
    drainEvents();
    const QStringList faults = testing::accessibleTreeFaults(navigator);
    EXPECT_TRUE(faults.isEmpty()) << page << ":\n" << faults.join(QLatin1Char('\n')).toStdString();
  }
};

// One long walk through a signed-in session in which each step starts from where the last one
// ended. Pages and dialogs are therefore closed again before the next is opened.
TEST_P(AccessibleNames, EveryPageAndDialogReadsInWords) {
  signIn();
  open();
  expectReadable("home");

  navigate(1);
  // Waits for the loaded list, since the loading view would otherwise be the one checked.
  ASSERT_TRUE(pumpUntil([&] {
    auto* selection = qobject_cast<CountrySelectionScreen*>(flow().page());
    return selection != nullptr && !selection->isLoading();
  }));
  expectReadable("region");

  openPlans();
  expectReadable("plans");
  planCard()->click();
  ASSERT_TRUE(pumpUntil([&] { return pushed<PaymentScreen>() != nullptr; }));
  expectReadable("payment");
  closeTopPage();
  // isSubscribing counts as a busy action of the flow, so the walk goes on only after the closed
  // payment page has cleared it.
  ASSERT_TRUE(pumpUntil([&] { return !flow().state().isSubscribing; }));

  button(QStringLiteral("我的订单 · 继续付款"))->click();
  ASSERT_TRUE(pumpUntil([&] {
    auto* list = pushed<OrderListScreen>();
    return list != nullptr && !list->isLoading();
  }));
  expectReadable("orders");
  closeTopPage();

  openAccountPage();
  expectReadable("account");
  menuRow(AccountScreen::MenuRow::logout)->click();
  ASSERT_TRUE(pumpUntil([&] { return button(QStringLiteral("确认退出")) != nullptr; }));
  expectReadable("sign-out confirmation");
  // Cancelled rather than confirmed, because the rest of the walk needs the signed-in user.
  button(QStringLiteral("取消"))->click();
  ASSERT_TRUE(pumpUntil([&] { return button(QStringLiteral("确认退出")) == nullptr; }));

  menuRow(AccountScreen::MenuRow::referrals)->click();
  ASSERT_TRUE(pumpUntil([&] {
    auto* page = pushed<ReferralScreen>();
    return page != nullptr && page->summary().has_value();
  }));
  expectReadable("referrals");
  closeTopPage();

  DeviceScreen* devices = openDevicePage();
  ASSERT_NE(devices, nullptr);
  expectReadable("devices");
  // Fatal, because front() on an empty list is undefined.
  ASSERT_FALSE(devices->removeButtons().isEmpty());
  devices->removeButtons().front()->click();
  ASSERT_TRUE(pumpUntil([&] { return button(QStringLiteral("确认移除")) != nullptr; }));
  expectReadable("device removal");
  button(QStringLiteral("取消"))->click();
  // The cancel button vanishing shows that the dialog has closed and the device page can be closed
  // next.
  ASSERT_TRUE(pumpUntil([&] { return button(QStringLiteral("取消")) == nullptr; }));
  closeTopPage();

  menuRow(AccountScreen::MenuRow::redeem)->click();
  ASSERT_TRUE(pumpUntil([&] { return qobject_cast<RedeemScreen*>(flow().page()) != nullptr; }));
  expectReadable("vouchers");
}

// Runs the whole walk once per language. The buttons are looked up by the same Chinese texts in
// both runs, so the fixture's lookup has to find them in the English one too.
INSTANTIATE_TEST_SUITE_P(Languages, AccessibleNames, ::testing::Values("zh", "en"));

}  // namespace
}  // namespace ferrowyn::ui
