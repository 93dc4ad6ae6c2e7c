// Orders and payment, the order list, referrals, devices and vouchers from the home flow,
// against the dev server and the runner's test double.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <nlohmann/json.hpp>

#include "ui/app/home_flow/tests/home_flow_fixture.h"
#include "ui/core/localization/active_language.h"
#include "ui/features/devices/presentation/device_screen.h"
#include "ui/features/redeem/presentation/redeem_screen.h"
#include "ui/features/referrals/presentation/referral_screen.h"
#include "ui/features/subscriptions/presentation/order_list_screen.h"
#include "ui/features/subscriptions/presentation/payment_screen.h"
#include "ui/features/subscriptions/presentation/subscription_screen.h"
#include "ui/shared/overlay/overlay_dialog.h"
#include "ui/shared/overlay/overlay_layer.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;
using testing::drainEvents;
using testing::pumpUntil;
using testing::RunnerAnswer;
using testing::runTask;

// The same path takes the POST that creates an order and the GET that lists them; a single order
// is read at this path plus its id.
const std::string kOrders = "/api/v1/orders";
// A session refresh reads the user again (and renews the tokens when the server asks).
const std::string kMe = "/api/v1/me";

// Each test body runs on a fresh fixture with its own server, store, clock and navigator. The
// tests that loop over cases build a separate HomeFlowFixture per case instead, and leave the
// inherited one unopened.
class HomeFlowCommerceTest : public testing::HomeFlowTest {};

// Follows one order from the plan card to payment. The request counts below start from zero
// because signIn clears the server's log after the login.
TEST_F(HomeFlowCommerceTest, APlanOpensItsOrderWhichIsReportedPaidOnceAndExtendsTheMembership) {
  signIn();
  open();
  // Copied out now, since the auth state's user is replaced by the refresh that the payment
  // triggers.
  const QDateTime expiryBefore = *auth.state().user->expiresAt;
  openPlans();
  ASSERT_NE(planCard(), nullptr);
  // No event runs between the two clicks, so the second arrives while the first order is still
  // unanswered. Without a guard set directly in the click, the count below would be 2.
  planCard()->click();
  planCard()->click();  // a second fast tap makes no second order
  ASSERT_TRUE(pumpUntil([&] { return pushed<PaymentScreen>() != nullptr; }));
  EXPECT_EQ(server.countOf("POST", kOrders), 1);
  PaymentScreen* payment = pushed<PaymentScreen>();
  const QString orderId = payment->order().id;
  EXPECT_TRUE(payment->canPay());
  EXPECT_TRUE(flow().state().isSubscribing);
  // The plan card can still be clicked from code under the pushed page, so the block has to come
  // from isSubscribing and not from the card being covered.
  planCard()->click();
  drainEvents();
  EXPECT_EQ(server.countOf("POST", kOrders), 1) << "no order while a payment page is open";

  // This changes the order on the server alone. The page learns of it from its next poll, and that
  // poll waits for the fake clock to move.
  server.markOrderPaid(orderId.toStdString());
  // One second at a time, draining in between, so that timers due on the way and the requests they
  // start run in their natural order. Five seconds reach the page's first poll.
  for (int i = 0; i < 5; ++i) {
    clock.advance(1s);
    drainEvents();
  }
  ASSERT_TRUE(pumpUntil([&] { return payment->order().isPaid(); }));
  // The page reports the payment to the flow, which answers with a session refresh. The new expiry
  // reaches the client through that user read.
  ASSERT_TRUE(pumpUntil([&] { return server.countOf("GET", kMe) == 1; }));
  ASSERT_TRUE(pumpUntil([&] { return *auth.state().user->expiresAt > expiryBefore; }));
  EXPECT_EQ(payment->errorText(), "");
  // Ten more seconds leave room for further polls. A page that kept polling after it saw the paid
  // order would raise the count of order reads above 1.
  for (int i = 0; i < 10; ++i) {
    clock.advance(1s);
    drainEvents();
  }
  EXPECT_EQ(server.countOf("GET", "/api/v1/orders/" + orderId.toStdString()), 1)
      << "a paid order is not polled again";
  EXPECT_EQ(server.countOf("GET", kMe), 1) << "reported once";

  // The subscribing flag belongs to the open payment page, not to the order request, so it drops
  // when the page closes, even for a paid order.
  closeTopPage();
  EXPECT_FALSE(flow().state().isSubscribing);
}

// The expected sequence is POST with 401, one session refresh through GET /api/v1/me, then a
// second POST that succeeds and opens the page.
TEST_F(HomeFlowCommerceTest, A401OnTheOrderIsRetriedOnceAfterARefreshWithTheSameRequestId) {
  signIn();
  open();
  // Taken before the order, because the refresh may put a new access token in the auth state and
  // the first POST must be compared with the one it was sent with.
  const QString oldToken = auth.state().tokens->accessToken;
  openPlans();
  // The script answers a single POST; the retry gets the dev server's real answer.
  server.script({.method = "POST",
                 .path = kOrders,
                 .status = 401,
                 .body = R"({"message":"invalid or expired token"})"});
  planCard()->click();
  ASSERT_TRUE(pumpUntil([&] { return pushed<PaymentScreen>() != nullptr; }));
  const auto posts = server.requestsTo("POST", kOrders);
  // An ASSERT, because both entries are indexed below.
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(server.countOf("GET", kMe), 1);
  // The retry repeats the request_id of the first attempt, so both bodies name the same purchase.
  // A new id would make the retry look like a second order.
  EXPECT_EQ(requestIdOf(posts[0]), requestIdOf(posts[1]));
  EXPECT_EQ(testing::DevServer::header(posts[0], "Authorization"),
            "Bearer " + oldToken.toStdString());
  EXPECT_EQ(testing::DevServer::header(posts[1], "Authorization"),
            "Bearer " + auth.state().tokens->accessToken.toStdString());
}

// The two limits of the retry: a second 401 ends the call with the server's message, and a 403
// ends it at the first answer without a refresh.
TEST_F(HomeFlowCommerceTest, A401OnTheRetryAndA403AreShownAsTheyCame) {
  signIn();
  open();
  openPlans();
  // Two answers are scripted so that both the first POST and its retry get the 401. That gives 2
  // POSTs with 1 user read between them.
  server.script({.method = "POST",
                 .path = kOrders,
                 .status = 401,
                 .body = R"({"message":"invalid or expired token"})",
                 .times = 2});
  planCard()->click();
  ASSERT_TRUE(pumpUntil([&] { return !flow().state().isSubscribing; }));
  EXPECT_EQ(server.countOf("POST", kOrders), 2);
  EXPECT_EQ(server.countOf("GET", kMe), 1) << "one refresh per call";
  EXPECT_EQ(lastMessage(), "invalid or expired token");
  EXPECT_EQ(pushed<PaymentScreen>(), nullptr);

  // Clears the first half's requests so that the 403 half counts from zero: 1 POST and 0 user
  // reads.
  server.clearRequestLog();
  server.script({.method = "POST",
                 .path = kOrders,
                 .status = 403,
                 .body = R"({"message":"user is banned"})"});
  planCard()->click();
  // isSubscribing is also false before an order starts, so the POST count is awaited together with
  // it.
  ASSERT_TRUE(pumpUntil(
      [&] { return server.countOf("POST", kOrders) == 1 && !flow().state().isSubscribing; }));
  EXPECT_EQ(server.countOf("GET", kMe), 0) << "a 403 is not refreshed";
  EXPECT_EQ(lastMessage(), "user is banned");
  EXPECT_EQ(pushed<PaymentScreen>(), nullptr);
}

// A retry needs a refresh that succeeded for the same user. When the refresh fails, the order's
// own 401 message is shown; when the user changed, a state error replaces it, hence the "Bad
// state: " prefix.
TEST_F(HomeFlowCommerceTest, A401WhoseRefreshFailsOrOutlivesTheUserIsNotRetried) {
  enum class Refresh { fails, userChangesMeanwhile };
  struct Case {
    const char* name;
    Refresh refresh;
    QString message;
  };
  const Case cases[] = {
      {"the refresh fails", Refresh::fails, QStringLiteral("invalid or expired token")},
      {"another user signs in during the refresh", Refresh::userChangesMeanwhile,
       QStringLiteral("Bad state: ") + i18n::tr(QStringLiteral("登录已变更，请重新打开页面"))},
  };
  for (const Case& c : cases) {
    // A new fixture per case keeps the failing store, the scripted answers and the recorded
    // messages of one case out of the next.
    testing::HomeFlowFixture fixture;
    ASSERT_TRUE(fixture.serverOk());
    fixture.signIn();
    fixture.open();
    fixture.openPlans();
    fixture.server.script({.method = "POST",
                           .path = kOrders,
                           .status = 401,
                           .body = R"({"message":"invalid or expired token"})"});
    if (c.refresh == Refresh::fails) {
      // Set after sign-in and page loading, so the token read that fails belongs to the refresh
      // after the 401 and not to the login.
      fixture.store.failReads(AuthRepository::kTokensKey);
    } else {
      // The 600 ms delay holds the refresh open long enough for another login to complete. The
      // status 500 is what the old refresh finally gets.
      fixture.server.script({.method = "GET", .path = kMe, .status = 500,
                             .body = R"({"message":"slow"})", .delay_ms = 600});
    }
    fixture.planCard()->click();
    if (c.refresh == Refresh::userChangesMeanwhile) {
      // Waits until the refresh has reached the server; a login before that point would test a
      // change of user ahead of the refresh, not during it.
      ASSERT_TRUE(pumpUntil([&] { return fixture.server.countOf("GET", kMe) == 1; }));
      runTask(fixture.auth.login(QStringLiteral("full@ferrowyn.test"),
                                 QStringLiteral("FerrowynDemo3")));
    }
    ASSERT_TRUE(pumpUntil([&] { return !fixture.flow().state().isSubscribing; })) << c.name;
    // A count of 1 means that the order was not sent again, neither with the old token nor with
    // the new user's.
    EXPECT_EQ(fixture.server.countOf("POST", kOrders), 1) << c.name;
    EXPECT_EQ(fixture.messages.last(), c.message) << c.name;
    EXPECT_EQ(fixture.pushed<PaymentScreen>(), nullptr) << c.name;
  }
}

// Payment and refresh are separate results: the order stays paid, the page carries the refresh
// error, and the user stays signed in although the stored tokens can't be read.
TEST_F(HomeFlowCommerceTest, APaidOrderWhoseSessionRefreshFailsSaysSoOnItsPage) {
  signIn();
  open();
  openPlans();
  planCard()->click();
  ASSERT_TRUE(pumpUntil([&] { return pushed<PaymentScreen>() != nullptr; }));
  PaymentScreen* payment = pushed<PaymentScreen>();
  // The reads fail from here on, after the order was created, so that the refresh following the
  // payment is the step that breaks.
  store.failReads(AuthRepository::kTokensKey);
  server.markOrderPaid(payment->order().id.toStdString());
  for (int i = 0; i < 5; ++i) {
    clock.advance(1s);
    drainEvents();
  }
  ASSERT_TRUE(pumpUntil([&] { return !payment->errorText().isEmpty(); }));
  EXPECT_TRUE(payment->order().isPaid());
  EXPECT_EQ(payment->errorText(), i18n::tr(QStringLiteral("付款已确认，订阅刷新失败，请重试")));
  EXPECT_TRUE(auth.state().isAuthenticated());
}

// The order is answered after another user has signed in. It belongs to the earlier user, so the
// flow drops it and shows the changed-login message in place of a payment page.
TEST_F(HomeFlowCommerceTest, AnotherUserSigningInWhileTheOrderWaitsGetsNoPaymentPage) {
  signIn();
  open();
  openPlans();
  // A complete pending order with a far expiry, so that a missing page is due to the change of
  // user and not to an incomplete or lapsed order.
  const std::string order = R"({"data":{"id":"ord_late","plan_id":"plan-week","plan_name":"1周",
    "status":"pending","payment_method":"usdt","asset":"USDT","network":"TRON",
    "chain_network":"NILE","address":"TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE",
    "gateway_status":"WAITING_PAYMENT","gateway_payment_id":"gp_1","amount_units":"1990000",
    "received_units":"0","expires_at":"2099-01-01T00:00:00Z"}})";
  server.script({.method = "POST", .path = kOrders, .status = 201, .body = order, .delay_ms = 600});
  planCard()->click();
  // The POST must be under way for the first user before the login starts; its delayed answer then
  // arrives in the second user's session.
  ASSERT_TRUE(pumpUntil([&] { return server.countOf("POST", kOrders) == 1; }));
  runTask(auth.login(QStringLiteral("full@ferrowyn.test"), QStringLiteral("FerrowynDemo3")));
  ASSERT_TRUE(pumpUntil([&] { return !flow().state().isSubscribing; }));
  EXPECT_EQ(pushed<PaymentScreen>(), nullptr);
  EXPECT_EQ(messages.last(),
            QStringLiteral("Bad state: ") + i18n::tr(QStringLiteral("登录已变更，请重新打开页面")));
}

// Covers the two calls a payment page makes back into the flow: refreshOrder, from its poll, and
// onPaid, from the button that reports a payment again. Both must stop at the flow once the user
// differs.
TEST_F(HomeFlowCommerceTest, APaymentPagesCallbacksAfterAChangeOfUserAskNothingForTheNewOne) {
  enum class Callback { refreshOrder, onPaid };
  for (const Callback callback : {Callback::refreshOrder, Callback::onPaid}) {
    const char* name = callback == Callback::refreshOrder ? "refreshOrder" : "onPaid";
    testing::HomeFlowFixture fixture;
    ASSERT_TRUE(fixture.serverOk());
    fixture.signIn();
    fixture.open();
    fixture.openPlans();
    fixture.planCard()->click();
    ASSERT_TRUE(pumpUntil([&] { return fixture.pushed<PaymentScreen>() != nullptr; })) << name;
    // A QPointer, because the change of user deletes the page during the test. It turns null at
    // that moment, which the wait further down relies on.
    QPointer<PaymentScreen> payment = fixture.pushed<PaymentScreen>();
    // Built while the page exists, since the order can't be read from it afterwards.
    const std::string orderPath = "/api/v1/orders/" + payment->order().id.toStdString();
    if (callback == Callback::onPaid) {
      // The first report fails, so the page offers to report again.
      fixture.store.failReads(AuthRepository::kTokensKey);
      fixture.server.markOrderPaid(payment->order().id.toStdString());
      for (int i = 0; i < 5; ++i) {
        fixture.clock.advance(1s);
        drainEvents();
      }
      ASSERT_TRUE(pumpUntil([&] { return payment->refreshSubscriptionButton()->isVisible(); }))
          << name;
      // With the store healed, the refresh below can succeed, and a second report could too. What
      // holds that report back is then the change of user and not the store.
      fixture.store.heal();
    }
    // Baselines and not zero, because the onPaid case has already polled its order and tried one
    // report.
    const int ordersBefore = fixture.server.countOf("GET", orderPath);
    const int refreshesBefore = fixture.server.countOf("GET", kMe);

    // A session refresh brings another user, with the tokens still in place. The page is still
    // open while the change is announced; its callback runs then.
    nlohmann::ordered_json other = fixture.auth.state().user->toJson();
    // A different id is what makes this another user; the remaining fields stay as they were.
    other["id"] = "user-someone-else";
    fixture.server.script(
        {.method = "GET", .path = kMe, .body = nlohmann::ordered_json{{"data", other}}.dump()});
    const int generation = fixture.flow().state().sessionGeneration;
    bool called = false;
    // The page is the connection's context object, so Qt drops the connection when the page is
    // deleted and the lambda can't use it afterwards.
    QObject::connect(&fixture.auth, &AuthController::changed, payment, [&] {
      // The signal can come before the flow has moved to its new session generation, and can come
      // more than once. The callback is triggered once, at the first signal after the move.
      if (called || fixture.flow().state().sessionGeneration == generation) return;
      // Set before the callback runs, so that a change announced from within it doesn't trigger it
      // again.
      called = true;
      if (callback == Callback::refreshOrder) {
        fixture.clock.advance(5s);  // the page's next poll
      } else {
        payment->refreshSubscriptionButton()->click();
      }
    });
    ASSERT_TRUE(runTask(fixture.auth.refreshSession())) << name;
    // Without this check the counts below would also hold in a run where the callback was not
    // triggered at all.
    ASSERT_TRUE(called) << name;
    ASSERT_TRUE(pumpUntil([&] { return payment.isNull(); })) << name;
    drainEvents();
    EXPECT_EQ(fixture.server.countOf("GET", orderPath), ordersBefore) << name;
    // Only the refresh that brought the other user.
    EXPECT_EQ(fixture.server.countOf("GET", kMe), refreshesBefore + 1) << name;
  }
}

// An order is created and its page closed first, so that the list has at least one row to open.
TEST_F(HomeFlowCommerceTest, TheOrderListOpensAnOrderAndReloadsWhenItCloses) {
  signIn();
  open();
  openPlans();
  planCard()->click();
  ASSERT_TRUE(pumpUntil([&] { return pushed<PaymentScreen>() != nullptr; }));
  closeTopPage();
  ASSERT_TRUE(pumpUntil([&] { return !flow().state().isSubscribing; }));

  QPushButton* orders = button(QStringLiteral("我的订单 · 继续付款"));
  ASSERT_NE(orders, nullptr);
  orders->click();
  // pushed looks at the top page alone, so this waits for the list to be on top and its first load
  // to be over before the rows are read.
  ASSERT_TRUE(pumpUntil([&] {
    auto* list = pushed<OrderListScreen>();
    return list != nullptr && !list->isLoading();
  }));
  OrderListScreen* list = pushed<OrderListScreen>();
  ASSERT_GE(list->rows().size(), 1);
  list->rows().first()->click();
  ASSERT_TRUE(pumpUntil([&] { return pushed<PaymentScreen>() != nullptr; }));
  closeTopPage();
  // The first GET is the list's own load on opening, the second follows the close of the payment
  // page.
  ASSERT_TRUE(pumpUntil([&] { return server.countOf("GET", kOrders) == 2; }))
      << "the list reloads when the payment page closes";
}

// The referral centre shows data of the user it was opened for, so a login as someone else removes
// it. That removal must not refresh the session as a normal close does.
TEST_F(HomeFlowCommerceTest, PagesOpenedForOneUserGoWhenTheUserChanges) {
  signIn();
  open();
  openAccountPage();
  menuRow(AccountScreen::MenuRow::referrals)->click();
  ASSERT_TRUE(pumpUntil([&] {
    auto* page = pushed<ReferralScreen>();
    return page != nullptr && page->summary().has_value();
  }));
  EXPECT_EQ(pushed<ReferralScreen>()->summary()->code, "5A1B2C3D4E5F6071");
  // Cleared before the login so that a user read caused by the page's removal would stand out
  // against a count of 0.
  server.clearRequestLog();
  runTask(auth.login(QStringLiteral("full@ferrowyn.test"), QStringLiteral("FerrowynDemo3")));
  ASSERT_TRUE(pumpUntil([&] { return pushed<ReferralScreen>() == nullptr; }));
  drainEvents();
  EXPECT_EQ(server.countOf("GET", kMe), 0)
      << "closing the referral centre after the user changed skips the refresh";
}

// The counterpart of the test above: with the same user still signed in, closing the page reads
// the user once.
TEST_F(HomeFlowCommerceTest, ClosingTheReferralCentreRefreshesTheSession) {
  signIn();
  open();
  openAccountPage();
  menuRow(AccountScreen::MenuRow::referrals)->click();
  ASSERT_TRUE(pumpUntil([&] {
    auto* page = pushed<ReferralScreen>();
    return page != nullptr && page->summary().has_value();
  }));
  closeTopPage();
  ASSERT_TRUE(pumpUntil([&] { return server.countOf("GET", kMe) == 1; }));
}

// Goes through a valid code, an unknown code and a free week whose answer has no expiry. The
// redeem page is a page of the flow itself, so it is found through flow().page() and not through
// pushed.
TEST_F(HomeFlowCommerceTest, RedeemMessagesAndFailures) {
  signIn();
  open();
  openAccountPage();
  menuRow(AccountScreen::MenuRow::redeem)->click();
  ASSERT_TRUE(pumpUntil([&] { return qobject_cast<RedeemScreen*>(flow().page()) != nullptr; }));
  auto* page = qobject_cast<RedeemScreen*>(flow().page());
  auto* code = page->findChild<QLineEdit*>();
  ASSERT_NE(code, nullptr);
  code->setText(QStringLiteral("FERRO-MONTH-30"));
  button(QStringLiteral("立即兑换"))->click();
  // The flag is set within the click. The waits for it to drop, here and below, therefore can't
  // pass before the request has started.
  EXPECT_TRUE(flow().state().isRedeeming);
  ASSERT_TRUE(pumpUntil([&] { return !flow().state().isRedeeming; }));
  EXPECT_EQ(messages.last(), i18n::tr(QStringLiteral("兑换成功，已增加 {0} 天有效期"), {30}));

  code->setText(QStringLiteral("NO-SUCH-CODE"));
  button(QStringLiteral("立即兑换"))->click();
  ASSERT_TRUE(pumpUntil([&] { return !flow().state().isRedeeming; }));
  EXPECT_EQ(lastMessage(), "兑换码不可用");

  // Without an expiry in the answer no number of days can be given, so the general success text is
  // expected, and the user's known expiry must not be lost or set back.
  server.script({.method = "POST",
                 .path = "/api/v1/redeem/free-week",
                 .body = R"({"data":{"plan_id":"plan-month","plan_name":"体验"}})"});
  const QDateTime expiry = *auth.state().user->expiresAt;
  button(QStringLiteral("免费领取一周体验"))->click();
  ASSERT_TRUE(pumpUntil([&] { return !flow().state().isRedeeming; }));
  EXPECT_EQ(messages.last(), i18n::tr(QStringLiteral("兑换成功，有效期已更新")));
  EXPECT_GE(*auth.state().user->expiresAt, expiry)
      << "an answer without an expiry keeps the one the client had";
}

// A redeem failure's server message passes through tr: the two the translation table holds show
// as their keys in the Chinese interface and as they came in the English one; any other message
// shows as it came in both.
TEST(HomeFlowRedeemFailureTest, ServerMessagesOfTheTableShowInTheInterfacesLanguage) {
  // claimFreeWeekAgain needs an earlier claim to be refused, and applyScripted a server message
  // outside the translation table; applyUnknownCode uses the dev server's own refusal.
  enum class Action { applyUnknownCode, claimFreeWeekAgain, applyScripted };
  struct Case {
    const char* name;
    Action action;
    const char* language;
    QString shown;
  };
  const QString unknown = QStringLiteral("voucher desk closed for maintenance");
  const Case cases[] = {
      {"unavailable code, Chinese", Action::applyUnknownCode, "zh", QStringLiteral("兑换码不可用")},
      {"unavailable code, English", Action::applyUnknownCode, "en",
       QStringLiteral("redeem code is unavailable")},
      {"free week claimed, Chinese", Action::claimFreeWeekAgain, "zh", QStringLiteral("已领取过免费体验")},
      {"free week claimed, English", Action::claimFreeWeekAgain, "en",
       QStringLiteral("free week redeem code already claimed")},
      {"unknown, Chinese", Action::applyScripted, "zh", unknown},
      {"unknown, English", Action::applyScripted, "en", unknown},
  };
  for (const Case& c : cases) {
    testing::HomeFlowFixture fixture(QString::fromLatin1(c.language));
    ASSERT_TRUE(fixture.serverOk()) << c.name;
    fixture.signIn();
    // The first claim goes straight to the repository before the flow opens, so the button press
    // further down is the second claim and is refused.
    if (c.action == Action::claimFreeWeekAgain)
      runTask(fixture.redeem.claimFreeWeek(fixture.auth.state().tokens->accessToken));
    if (c.action == Action::applyScripted) {
      fixture.server.script({.method = "POST",
                             .path = "/api/v1/redeem/apply",
                             .status = 400,
                             .body = R"({"message":")" + unknown.toStdString() + R"("})"});
    }
    fixture.open();
    fixture.openAccountPage();
    fixture.menuRow(AccountScreen::MenuRow::redeem)->click();
    ASSERT_TRUE(pumpUntil(
        [&] { return qobject_cast<RedeemScreen*>(fixture.flow().page()) != nullptr; }))
        << c.name;
    auto* page = qobject_cast<RedeemScreen*>(fixture.flow().page());
    if (c.action == Action::claimFreeWeekAgain) {
      fixture.button(QStringLiteral("免费领取一周体验"))->click();
    } else {
      page->findChild<QLineEdit*>()->setText(QStringLiteral("NO-SUCH-CODE"));
      fixture.button(QStringLiteral("立即兑换"))->click();
    }
    ASSERT_TRUE(pumpUntil([&] { return !fixture.flow().state().isRedeeming; })) << c.name;
    ASSERT_FALSE(fixture.messages.isEmpty()) << c.name;
    EXPECT_EQ(fixture.messages.last().toStdString(), c.shown.toStdString()) << c.name;
  }
  // The active language is global to the process and the last case leaves it at English, while
  // other tests compare with Chinese texts.
  i18n::setActiveLanguageCode(QStringLiteral("zh"));
}

using HomeFlowDeviceTest = HomeFlowCommerceTest;

// Binding registers this installation under the user. It comes before the list, so the list can
// mark one of its devices as the current one.
TEST_F(HomeFlowDeviceTest, EveryLoadBindsThisInstallationBeforeListing) {
  signIn();
  open();
  DeviceScreen* page = openDevicePage();
  ASSERT_NE(page, nullptr);
  const auto binds = server.requestsTo("POST", "/api/v1/devices/current");
  ASSERT_EQ(binds.size(), 1u);
  // The recorded request holds its body as a string, which has to be parsed before its fields can
  // be read.
  const auto body = nlohmann::json::parse(binds[0]["body"].get<std::string>());
  // The fixture's identity is the one passed to the flow, so readOrCreate returns the id that the
  // flow sent.
  EXPECT_EQ(QString::fromStdString(body["device_id"]), runTask(identity.readOrCreate()));
  EXPECT_EQ(QString::fromStdString(body["device_name"]),
            i18n::tr(QStringLiteral("{0} 设备"), {QStringLiteral("windows")}));
  EXPECT_TRUE(std::any_of(page->snapshot()->devices.begin(), page->snapshot()->devices.end(),
                          [](const BoundDevice& d) { return d.isCurrent; }));
}

// Removal runs in a fixed order: disconnect, delete the device, sign out. An idle runner skips the
// first step; the error state does not.
TEST_F(HomeFlowDeviceTest, RemovingThisDeviceDisconnectsUnlessIdleThenSignsOut) {
  const struct {
    const char* runnerState;
    bool disconnects;
  } cases[] = {{vpn_channel::kStateIdle, false},
               {vpn_channel::kStateError, true},
               {vpn_channel::kStateConnected, true}};
  for (const auto& c : cases) {
    testing::HomeFlowFixture fixture;
    ASSERT_TRUE(fixture.serverOk());
    fixture.signIn();
    fixture.runner.reportState(c.runnerState);
    // The disconnect call stays unanswered until it is released, which keeps the removal at its
    // first step for the checks below.
    fixture.runner.setDefault(testing::method::kDisconnectTunnel, RunnerAnswer::hold());
    AuthenticatedHomeFlow& f = fixture.open();
    DeviceScreen* page = fixture.openDevicePage();
    ASSERT_NE(page, nullptr) << c.runnerState;
    // Built before the removal, because the page and its device list go with the sign-out.
    const std::string deletePath =
        "/api/v1/devices/" + fixture.currentDeviceId(*page).toStdString();
    fixture.removeThisDevice(*page);
    // With an idle runner nothing is held, so the whole removal may end between two looks.
    ASSERT_TRUE(pumpUntil([&] {
      return f.state().isSigningOut || !fixture.auth.state().isAuthenticated();
    })) << c.runnerState;
    if (c.disconnects) {
      ASSERT_TRUE(pumpUntil([&] {
        return fixture.runner.heldCount(testing::method::kDisconnectTunnel) == 1;
      })) << c.runnerState;
      // Lets pending work run, so that a deletion started too early would show in the count.
      drainEvents();
      EXPECT_EQ(fixture.server.countOf("DELETE", deletePath), 0)
          << "nothing is deleted while the tunnel is still going down";
      fixture.runner.release(testing::method::kDisconnectTunnel);
    }
    ASSERT_TRUE(pumpUntil([&] { return !fixture.auth.state().isAuthenticated(); }))
        << c.runnerState;
    EXPECT_EQ(fixture.runner.count(testing::method::kDisconnectTunnel), c.disconnects ? 1 : 0)
        << c.runnerState;
    EXPECT_EQ(fixture.server.countOf("DELETE", deletePath), 1) << c.runnerState;
  }
}

// After a 401 the load starts again from the bind, not from the call that failed, so both cases
// end with 2 binds.
TEST_F(HomeFlowDeviceTest, A401OnTheBindOrTheListRunsTheWholeLoadAgainWithTheNewToken) {
  struct Case {
    const char* method;
    const char* path;
    // How many list requests are expected. A 401 on the bind stops the first load before its list,
    // giving 1; a 401 on the list gives the refused one and its repeat, 2.
    size_t lists;
  };
  const Case cases[] = {{"POST", "/api/v1/devices/current", 1}, {"GET", "/api/v1/devices", 2}};
  for (const Case& c : cases) {
    testing::HomeFlowFixture fixture;
    ASSERT_TRUE(fixture.serverOk());
    fixture.signIn();
    fixture.open();
    fixture.server.script({.method = c.method,
                           .path = c.path,
                           .status = 401,
                           .body = R"({"message":"invalid or expired token"})"});
    DeviceScreen* page = fixture.openDevicePage();
    ASSERT_NE(page, nullptr) << c.path;
    EXPECT_TRUE(page->errorText().isEmpty()) << c.path;
    EXPECT_EQ(fixture.server.countOf("GET", kMe), 1) << c.path;
    const auto binds = fixture.server.requestsTo("POST", "/api/v1/devices/current");
    const auto lists = fixture.server.requestsTo("GET", "/api/v1/devices");
    ASSERT_EQ(binds.size(), 2u) << c.path;
    ASSERT_EQ(lists.size(), c.lists) << c.path;
    // Read after the refresh, so it is the current token. The last bind and the last list must
    // both carry it.
    const std::string bearer = "Bearer " + fixture.auth.state().tokens->accessToken.toStdString();
    EXPECT_EQ(testing::DevServer::header(binds.back(), "Authorization"), bearer) << c.path;
    EXPECT_EQ(testing::DevServer::header(lists.back(), "Authorization"), bearer) << c.path;
  }
}

// Removing the device while the quick connect counts down: the sign-out starts, but it touches
// neither the runner nor the server until the quick connect has ended.
TEST_F(HomeFlowDeviceTest, RemovingThisDeviceDuringTheCountdownWaitsForTheQuickConnect) {
  signIn();
  open();
  tapOrb();
  ASSERT_TRUE(pumpUntil([&] { return flow().state().countdown == 3; }));
  // The rail waits during the countdown; the home page's menu button does not.
  QTest::mouseClick(home()->topBar()->menuButton(), Qt::LeftButton);
  // openDevicePage would go through the rail, so its steps are done by hand here, starting from
  // the menu button.
  ASSERT_TRUE(pumpUntil([&] { return account() != nullptr; }));
  menuRow(AccountScreen::MenuRow::devices)->click();
  ASSERT_TRUE(pumpUntil([&] {
    auto* page = pushed<DeviceScreen>();
    return page != nullptr && !page->isBusy() && page->snapshot().has_value();
  }));
  DeviceScreen* page = pushed<DeviceScreen>();
  const std::string deletePath = "/api/v1/devices/" + currentDeviceId(*page).toStdString();
  removeThisDevice(*page);
  ASSERT_TRUE(pumpUntil([&] { return flow().state().isSigningOut; }));
  // A baseline, because the runner may already have been asked for its state before the removal.
  const int statesBefore = runner.count(testing::method::kGetTunnelState);
  drainEvents();
  EXPECT_EQ(runner.count(testing::method::kGetTunnelState), statesBefore)
      << "the runner is asked only after the quick connect";
  EXPECT_EQ(server.countOf("DELETE", deletePath), 0);

  // Runs out the three seconds of the countdown, from 3 to its end, which lets the waiting removal
  // go on.
  for (int i = 0; i < 3; ++i) {
    clock.advance(1s);
    drainEvents();
  }
  ASSERT_TRUE(pumpUntil([&] { return !auth.state().isAuthenticated(); }));
  EXPECT_GT(runner.count(testing::method::kGetTunnelState), statesBefore);
  EXPECT_EQ(server.countOf("DELETE", deletePath), 1);
  // The quick connect ended without asking for a configuration or starting a tunnel, although its
  // countdown ran out.
  EXPECT_EQ(runner.count(testing::method::kConnectReality), 0);
  EXPECT_EQ(server.countOf("POST", "/api/v1/config/issue"), 0);
}

// The deletion comes before the sign-out, so when it fails the user stays signed in, isSigningOut
// drops again and the page tells how to continue.
TEST_F(HomeFlowDeviceTest, AFailedDeletionOfThisDeviceKeepsTheSession) {
  signIn();
  open();
  DeviceScreen* page = openDevicePage();
  ASSERT_NE(page, nullptr);
  // The id is known once the page has loaded, so the failing answer is scripted after that and
  // hits this device's path alone.
  const QString currentId = currentDeviceId(*page);
  server.script({.method = "DELETE",
                 .path = "/api/v1/devices/" + currentId.toStdString(),
                 .status = 500,
                 .body = R"({"message":"temporarily unavailable"})"});
  removeThisDevice(*page);
  ASSERT_TRUE(pumpUntil([&] { return !page->isBusy() && !page->errorText().isEmpty(); }));
  EXPECT_FALSE(flow().state().isSigningOut);
  EXPECT_TRUE(auth.state().isAuthenticated());
  EXPECT_EQ(page->errorText(),
            i18n::tr(QStringLiteral("尚未完成移除确认，暂保留设备记录。请重新加载确认结果；若登录已"
                                    "失效，请重新登录后继续移除。")));
}

// A held disconnect keeps the sign-out in progress while the devices row is clicked. The account
// page is still there to be clicked, so the flow itself has to refuse.
TEST_F(HomeFlowDeviceTest, TheDevicePageDoesNotOpenDuringASignOut) {
  signIn();
  runner.reportState(vpn_channel::kStateConnected);
  runner.setDefault(testing::method::kDisconnectTunnel, RunnerAnswer::hold());
  open();
  openAccountPage();
  signOutFromAccountPage();
  ASSERT_TRUE(pumpUntil([&] { return runner.heldCount(testing::method::kDisconnectTunnel) == 1; }));
  ASSERT_TRUE(flow().state().isSigningOut);
  menuRow(AccountScreen::MenuRow::devices)->click();
  drainEvents();
  EXPECT_EQ(pushed<DeviceScreen>(), nullptr);
  // Lets the held disconnect return, so that the sign-out isn't left waiting on it when the
  // fixture is destroyed.
  runner.release(testing::method::kDisconnectTunnel);
}

}  // namespace
}  // namespace ferrowyn::ui
