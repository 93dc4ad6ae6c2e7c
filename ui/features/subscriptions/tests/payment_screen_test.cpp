/*
 * Drives the payment page through polling, payment, failure and teardown without real time
 * passing, then reads its QR code back with an external decoder. The fixture hands the page
 * callbacks that count their calls and return coroutines, so a test picks the next answer, holds
 * it back or makes it fail. Time moves when a test advances the fake clock, and events must be
 * drained afterwards before the page's state can be checked. The parameterised tests at the end
 * build the page directly, once per language, and also save screenshots.
 */
#include "ui/features/subscriptions/presentation/payment_screen.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <stdexcept>

#include "ui/core/async/completer.h"
#include "ui/core/testing/dev_server.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_app_lifecycle.h"
#include "ui/core/testing/fake_clock.h"
#include "ui/core/testing/fake_secure_store.h"
#include "ui/core/testing/ticker_rig.h"
#include "ui/features/subscriptions/data/subscription_repository.h"
#include "ui/features/subscriptions/presentation/qr_code_view.h"
#include "ui/shared/testing/announcement_watch.h"
#include "ui/shared/testing/page_renderer.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;
using testing::DevServer;
using testing::drainEvents;
using testing::FakeAppLifecycle;
using testing::FakeClock;
using testing::FakeSecureStore;
using testing::PageRenderer;
using testing::pumpUntil;
using testing::runTask;

// The fixture's clock starts here and makeOrder counts its expiry from here, so expiresInS is the
// time left when a page opens.
const QDateTime kStart(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);

// The default of 45 minutes lies above the 30 minutes the countdown can show, so tests about
// polling never run out of payment time.
PaymentOrder makeOrder(const QString& status = "pending", qint64 expiresInS = 45 * 60) {
  PaymentOrder order;
  order.id = QStringLiteral("ord_5f2c91");
  order.planId = QStringLiteral("month");
  order.planName = QStringLiteral("月卡");
  order.status = status;
  order.address = QStringLiteral("TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE");
  order.chainNetwork = QStringLiteral("MAINNET");
  order.gatewayStatus = QStringLiteral("WAITING_PAYMENT");
  // 5990123 units are 5.990123 USDT; with all six decimals in use, a dropped or rounded digit
  // would show in the page's text.
  order.amountUnits = *UsdtUnits::fromDigits("5990123");
  order.receivedUnits = status == "paid" ? order.amountUnits : UsdtUnits(0);
  order.expiresAt = kStart.addSecs(expiresInS);
  return order;
}

// Takes the callable by value so that the coroutine frame owns a copy and does not depend on the
// caller's temporary.
QCoro::Task<PaymentOrder> answered(std::function<PaymentOrder()> make) { co_return make(); }
// Stays suspended until the test completes or fails its own Completer. The tests do that through
// their copy after this one was passed in, so the copies have to share one state.
QCoro::Task<PaymentOrder> answeredLater(Completer<PaymentOrder> gate) {
  co_return co_await gate.wait();
}
// Being a coroutine, it delivers the exception through the task when that is awaited, not out of
// the onPaid call itself.
QCoro::Task<void> paidOutcome(bool fails) {
  if (fails) throw std::runtime_error("refresh failed");
  co_return;
}

// The texts of the labels the page shows.
QStringList shownTexts(QWidget& page) {
  QStringList texts;
  for (auto* label : page.findChildren<QLabel*>()) {
    // isVisibleTo asks whether the label would show if the page were shown, so the check does not
    // depend on the page having a window on screen.
    if (label->isVisibleTo(&page) && !label->text().isEmpty()) texts << label->text();
  }
  return texts;
}

// What a real QR reader finds in the image: the decoded texts, one per line.
QString decodeQr(const QImage& image) {
  // The folder and the image in it are deleted when the function returns.
  QTemporaryDir folder;
  const QString file = folder.filePath(QStringLiteral("page.png"));
  // The marker texts make a failed comparison name its cause, where an empty string would look
  // like an unreadable code.
  if (!image.save(file)) return QStringLiteral("<not saved>");
  const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
  if (zbarimg.isEmpty()) return QStringLiteral("<zbarimg missing>");
  QProcess reader;
  // With --raw the reader prints the bare content without a symbol type in front, and trimmed()
  // below drops the line break at the end, so the result can equal the address exactly.
  reader.start(zbarimg, {QStringLiteral("--raw"), QStringLiteral("-q"), file});
  reader.waitForFinished(20000);
  return QString::fromUtf8(reader.readAllStandardOutput()).trimmed();
}

// Holds the fakes and counters that a page works with. Tests keep their pages in local variables,
// so a page is destroyed before the members its callbacks refer to.
class PaymentScreenTest : public ::testing::Test {
 protected:
  // Builds a page around the order, lays it out at 1280 by 720 and drains the events, so work
  // started by opening, such as onPaid for a paid order, has run when the test continues.
  std::unique_ptr<PaymentScreen> open(PaymentOrder order) {
    auto page = std::make_unique<PaymentScreen>(
        std::move(order),
        [this] {
          ++refreshCalls;
          // A set gate makes the poll wait for the test. Otherwise nextAnswer is copied at the
          // moment of the call, so a test may change it after opening the page and the next poll
          // uses the new one.
          if (gate) return answeredLater(*gate);
          return answered(nextAnswer);
        },
        [this] {
          ++paidCalls;
          return paidOutcome(paidFails);
        },
        [] {}, renderer.language(), lifecycle, clock, &rig.ticker);
    renderer.render(*page, {1280, 720});
    drainEvents();
    return page;
  }

  // Goes second by second and drains events after each, so a poll started by one tick can finish
  // before the next tick comes. One poll still in flight would make the page skip the following
  // trigger.
  void tick(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      clock.advance(1s);
      drainEvents();
    }
  }

  PageRenderer renderer{QStringLiteral("zh")};
  testing::TickerRig rig;
  FakeClock clock{kStart};
  FakeAppLifecycle lifecycle;
  int refreshCalls = 0;
  // By default a poll answers with a pending order that has the same id as the opened one, so it
  // is accepted and changes no status.
  std::function<PaymentOrder()> nextAnswer = [] { return makeOrder(); };
  std::optional<Completer<PaymentOrder>> gate;
  int paidCalls = 0;
  bool paidFails = false;
};

// Four foreground ticks, ten ignored background ticks, then a resume that polls without resetting
// the count: the next tick is the fifth and polls, and the one after four more is the tenth and
// polls again.
TEST_F(PaymentScreenTest, PollsEveryFifthForegroundTickAndAtOnceOnResume) {
  auto page = open(makeOrder());
  tick(4);
  EXPECT_EQ(refreshCalls, 0);
  lifecycle.setResumed(false);
  tick(10);
  EXPECT_EQ(refreshCalls, 0) << "background ticks neither poll nor count";
  EXPECT_EQ(page->foregroundTicks(), 4);
  lifecycle.setResumed(true);
  drainEvents();
  EXPECT_EQ(refreshCalls, 1) << "a resume polls at once";
  tick(1);
  EXPECT_EQ(refreshCalls, 2) << "the fifth foreground tick polls again";
  tick(4);
  EXPECT_EQ(refreshCalls, 2);
  tick(1);
  EXPECT_EQ(refreshCalls, 3);
}

// Ten seconds of clock time pass in the background. From 1803 seconds that leaves 1793, so a
// countdown that kept moving would read 29:53 instead of 30:00. The resume poll does not count as
// a tick, hence the next poll comes on the fifth tick after it.
TEST_F(PaymentScreenTest, APageOpenedInTheBackgroundWaitsForTheForeground) {
  lifecycle.setResumed(false);
  auto page = open(makeOrder("pending", 1800 + 3));
  tick(10);
  EXPECT_EQ(refreshCalls, 0) << "no poll before the app comes to the foreground";
  EXPECT_EQ(page->foregroundTicks(), 0);
  EXPECT_TRUE(shownTexts(*page).contains("剩余支付时间 30:00")) << "the countdown stands still";
  lifecycle.setResumed(true);
  drainEvents();
  EXPECT_EQ(refreshCalls, 1) << "the resume polls at once";
  tick(4);
  EXPECT_EQ(refreshCalls, 1);
  tick(1);
  EXPECT_EQ(refreshCalls, 2);
}

// 1803 seconds are shown as the 30:00 limit, and four ticks later 1799 seconds read 29:59.
// Stopping at four matters: the fifth tick would poll and bring in the default answer with its 45
// minutes, back at 30:00.
TEST_F(PaymentScreenTest, TheCountdownMovesOnlyInTheForeground) {
  auto page = open(makeOrder("pending", 1800 + 3));
  EXPECT_EQ(page->statusText(), "剩余支付时间 30:00");
  tick(4);
  EXPECT_EQ(page->statusText(), "剩余支付时间 29:59");
  EXPECT_TRUE(shownTexts(*page).contains("剩余支付时间 29:59"));
}

// Both pages open with a pending order and learn the new status from their first poll on tick
// five. Expired then ignores further ticks and a resume, while review is polled again on tick ten,
// which gives the count of two.
TEST_F(PaymentScreenTest, ExpiredStopsPollingAndReviewKeepsIt) {
  nextAnswer = [] { return makeOrder("expired"); };
  auto expired = open(makeOrder());
  tick(5);
  ASSERT_EQ(refreshCalls, 1);
  EXPECT_EQ(expired->statusText(), "订单已过期，请勿继续转账");
  EXPECT_FALSE(expired->qrCode()->isVisibleTo(expired.get()));
  tick(10);
  lifecycle.setResumed(false);
  lifecycle.setResumed(true);
  drainEvents();
  EXPECT_EQ(refreshCalls, 1);
  // The first page goes before the counter restarts, because both pages would otherwise live on
  // the same clock, lifecycle and ticker.
  expired.reset();

  refreshCalls = 0;
  nextAnswer = [] { return makeOrder("review"); };
  auto review = open(makeOrder());
  tick(10);
  EXPECT_EQ(refreshCalls, 2);
  EXPECT_EQ(review->statusText(), "到账需人工核对，请联系客服并勿重复转账");
}

// onPaid has already run when open returns, since no poll will come to trigger it. Neither twenty
// ticks nor a resume may start a poll or a second report.
TEST_F(PaymentScreenTest, AnAlreadyPaidOrderReportsOnceAndNeverPolls) {
  auto page = open(makeOrder("paid"));
  EXPECT_EQ(paidCalls, 1);
  tick(20);
  lifecycle.setResumed(false);
  lifecycle.setResumed(true);
  drainEvents();
  EXPECT_EQ(refreshCalls, 0);
  EXPECT_EQ(paidCalls, 1);
  EXPECT_EQ(page->statusText(), "付款已确认");
  EXPECT_FALSE(page->refreshSubscriptionButton()->isVisibleTo(page.get()));
}

TEST_F(PaymentScreenTest, AnOrderPaidWhileOpenReportsOnceWithoutTheRefreshButton) {
  auto page = open(makeOrder());
  // Set after opening, so the page starts as pending and the poll on tick five is what turns it to
  // paid.
  nextAnswer = [] { return makeOrder("paid"); };
  tick(5);
  EXPECT_EQ(paidCalls, 1);
  EXPECT_EQ(page->statusText(), "付款已确认");
  EXPECT_FALSE(page->refreshSubscriptionButton()->isVisibleTo(page.get()));
  tick(10);
  EXPECT_EQ(paidCalls, 1);
}

// The confirmation is heard once, as the poll finds the order paid, in the page's language; later
// ticks and a language switch draw it again unheard. An order already paid when opened is read
// with its page.
TEST_F(PaymentScreenTest, APaymentConfirmedWhileOpenIsHeardOnce) {
  for (const char* language : {"zh", "en"}) {
    SCOPED_TRACE(language);
    renderer.setLanguage(QString::fromLatin1(language));
    testing::AnnouncementWatch watch;
    auto page = open(makeOrder());
    nextAnswer = [] { return makeOrder("paid"); };
    tick(5);
    const QString confirmed = QString::fromLatin1(language) == "zh"
                                  ? QStringLiteral("付款已确认")
                                  : QStringLiteral("Payment confirmed");
    EXPECT_EQ(watch.heard(), QStringList{confirmed});
    tick(10);
    // Switching to the other language redraws the confirmation in new words, yet the list of heard
    // texts must still hold just the first one.
    renderer.setLanguage(QString::fromLatin1(language) == "zh" ? QStringLiteral("en")
                                                               : QStringLiteral("zh"));
    drainEvents();
    EXPECT_EQ(watch.heard(), QStringList{confirmed});

    // Returns to the round's language and empties the watch, so that whatever is heard from here
    // on would come from opening the paid order.
    renderer.setLanguage(QString::fromLatin1(language));
    watch.clear();
    auto paid = open(makeOrder("paid"));
    tick(10);
    EXPECT_TRUE(watch.heard().isEmpty());
    nextAnswer = [] { return makeOrder(); };
  }
}

// An answer with a different id counts as a failed poll: the page keeps its own order, shows the
// retry line and does not report the payment, although the answer says paid.
TEST_F(PaymentScreenTest, AnAnswerForAnotherOrderIsIgnored) {
  nextAnswer = [] {
    PaymentOrder other = makeOrder("paid");
    other.id = QStringLiteral("ord_other");
    return other;
  };
  auto page = open(makeOrder());
  tick(5);
  EXPECT_EQ(page->order().id, "ord_5f2c91");
  EXPECT_EQ(page->order().status, "pending");
  EXPECT_EQ(page->errorText(), "订单查询失败，正在自动重试");
  EXPECT_EQ(paidCalls, 0);

  nextAnswer = [] { return makeOrder(); };
  tick(5);
  EXPECT_EQ(page->errorText(), "") << "the next good poll removes the line";
}

// The payment itself stands when onPaid fails. Polling has ended by then, so the button is the one
// way to run onPaid again, and a success clears the error and hides the button.
TEST_F(PaymentScreenTest, AFailedMembershipRefreshOffersTheButtonAndRunsOnlyOnRequest) {
  paidFails = true;
  nextAnswer = [] { return makeOrder("paid"); };
  auto page = open(makeOrder());
  tick(5);
  EXPECT_EQ(paidCalls, 1);
  EXPECT_EQ(page->errorText(), "付款已确认，订阅刷新失败，请重试");
  ASSERT_TRUE(page->refreshSubscriptionButton()->isVisibleTo(page.get()));
  tick(10);
  EXPECT_EQ(refreshCalls, 1) << "a paid order is not polled";
  EXPECT_EQ(paidCalls, 1) << "onPaid runs again only when asked";

  paidFails = false;
  page->refreshSubscriptionButton()->click();
  drainEvents();
  EXPECT_EQ(paidCalls, 2);
  EXPECT_EQ(page->errorText(), "");
  EXPECT_FALSE(page->refreshSubscriptionButton()->isVisibleTo(page.get()));
}

TEST_F(PaymentScreenTest, ATriggerWhileAPollWaitsIsSkippedAndAFailureKeepsTheOrder) {
  // An open Completer leaves the first poll hanging, so the resume and the tenth tick both arrive
  // while it waits.
  gate = Completer<PaymentOrder>();
  auto page = open(makeOrder());
  tick(5);
  ASSERT_EQ(refreshCalls, 1);
  EXPECT_TRUE(page->isPolling());
  lifecycle.setResumed(false);
  lifecycle.setResumed(true);
  tick(5);
  EXPECT_EQ(refreshCalls, 1) << "one poll at a time";
  // The failure travels through the waiting coroutine into the page, which ends the poll, keeps
  // the pending order and shows the retry line.
  gate->fail(std::make_exception_ptr(std::runtime_error("offline")));
  drainEvents();
  EXPECT_FALSE(page->isPolling());
  EXPECT_EQ(page->order().status, "pending");
  EXPECT_EQ(page->errorText(), "订单查询失败，正在自动重试");
}

TEST_F(PaymentScreenTest, AnAnswerAfterThePageWentAwayIsDropped) {
  gate = Completer<PaymentOrder>();
  auto page = open(makeOrder());
  tick(5);
  ASSERT_EQ(refreshCalls, 1);
  // The page is destroyed with its poll still suspended. The paid answer given next must not reach
  // it, or onPaid would be counted.
  page.reset();
  gate->complete(makeOrder("paid"));
  drainEvents();
  EXPECT_EQ(paidCalls, 0);
  EXPECT_EQ(clock.pendingTimers(), 0) << "the tick timer ends with the page";
}

TEST_F(PaymentScreenTest, WithoutTimeOrAddressThereIsNoCodeToPay) {
  auto late = open(makeOrder("pending", -10));
  EXPECT_FALSE(late->qrCode()->isVisibleTo(late.get()));
  EXPECT_EQ(late->statusText(), "支付时间已结束，正在核对到账，请勿继续转账");

  // This order still has 45 minutes, but without an address the status line reads as if time were
  // over. It is built by hand because PaymentOrder::fromJson rejects an empty address together
  // with CONFIRMING.
  PaymentOrder allocating = makeOrder();
  allocating.address.clear();
  allocating.gatewayStatus = QStringLiteral("CONFIRMING");
  auto page = open(allocating);
  EXPECT_FALSE(page->qrCode()->isVisibleTo(page.get()));
  const QStringList texts = shownTexts(*page);
  EXPECT_TRUE(texts.contains("收款地址正在核对，请稍后刷新，不要向旧地址转账。"));
  EXPECT_TRUE(texts.contains("已检测到转账，正在等待链上确认，请勿重复付款。"));
  EXPECT_TRUE(texts.contains("支付时间已结束，正在核对到账，请勿继续转账"));
}

// A NILE order without a gateway payment id is set against one with an empty chain network, which
// is shown as plain TRON, and with a payment id. Each must show its own network line and sending
// instruction; of the instruction just the beginning is compared.
TEST_F(PaymentScreenTest, NetworkLinesAmountsAndTheCopyButton) {
  PaymentOrder testnet = makeOrder();
  testnet.chainNetwork = QStringLiteral("NILE");
  testnet.gatewayPaymentId.clear();
  auto page = open(testnet);
  QStringList texts = shownTexts(*page);
  EXPECT_TRUE(texts.contains("Nile TESTNET · test USDT (TRC20)"));
  EXPECT_TRUE(texts.contains("当前为 Nile 测试网，仅使用测试币，请勿转入真实资金。"));
  EXPECT_TRUE(texts.contains("5.990123 USDT"));
  EXPECT_TRUE(texts.contains("已到账 0.000000 USDT"));
  EXPECT_TRUE(texts.contains("订单号：ord_5f2c91"));
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& t) {
    return t.startsWith("仅向本订单地址一次性发送");
  }));

  PaymentOrder mainnet = makeOrder();
  mainnet.chainNetwork.clear();
  mainnet.gatewayPaymentId = QStringLiteral("gp_1");
  auto other = open(mainnet);
  texts = shownTexts(*other);
  EXPECT_TRUE(texts.contains("TRON · USDT (TRC20)"));
  EXPECT_FALSE(texts.contains("当前为 Nile 测试网，仅使用测试币，请勿转入真实资金。"));
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& t) {
    return t.startsWith("请按订单金额向本订单地址发送");
  }));

  // The clipboard is shared by the whole application, so it is emptied first and text from an
  // earlier copy cannot satisfy the check.
  QGuiApplication::clipboard()->clear();
  other->copyAddressButton()->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), mainnet.address);
  EXPECT_EQ(other->qrCode()->accessibleName(), "USDT TRC20 收款地址二维码");
}

// The dev server's order, rendered and read back by a real QR reader.
class PaymentScreenQrTest : public ::testing::TestWithParam<const char*> {};

// Takes the order through the same repository calls as the app, from listing the plans to
// subscribing, then compares the decoded image with the address character for character.
TEST_P(PaymentScreenQrTest, TheCodeDecodesToExactlyTheOrdersAddress) {
  DevServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  const QString token = QString::fromStdString(server.demoAccessToken());
  FakeSecureStore store;
  // Uses the current time instead of kStart because the order and its expiry come from the server,
  // and the code is shown just while payment time is left.
  FakeClock clock(QDateTime::currentDateTimeUtc());
  SubscriptionRepository repository(store, clock, server.baseUrl());
  const auto plans = runTask(repository.listPlans());
  ASSERT_FALSE(plans.isEmpty());
  const PaymentOrder order =
      runTask(repository.subscribeToPlan(token, plans.first().id, QStringLiteral("u-1")));
  ASSERT_FALSE(order.address.isEmpty());

  PageRenderer renderer(QString::fromLatin1(GetParam()));
  testing::TickerRig rig;
  FakeAppLifecycle lifecycle;
  PaymentScreen page(
      order, [order] { return answered([order] { return order; }); },
      [] { return paidOutcome(false); }, [] {}, renderer.language(), lifecycle, clock, &rig.ticker);
  // The code has to stay readable for a scanner in the small layout too, not just in the wide one.
  for (const QSize size : {QSize(1280, 720), QSize(720, 540)}) {
    const QImage image = renderer.render(page, size);
    ASSERT_TRUE(page.qrCode()->isVisibleTo(&page));
    EXPECT_EQ(decodeQr(image), order.address) << size.width();
  }
  EXPECT_EQ(page.qrCode()->text(), order.address);
  renderer.save(page, {1280, 720}, QStringLiteral("payment-pending"));
  renderer.save(page, {720, 540}, QStringLiteral("payment-pending-small"));
}

TEST_P(PaymentScreenQrTest, ExpiredAndPaidScreenshots) {
  PageRenderer renderer(QString::fromLatin1(GetParam()));
  testing::TickerRig rig;
  FakeAppLifecycle lifecycle;
  FakeClock clock(kStart);
  // The page is local to the lambda, so one screen is gone before the next is built on the same
  // clock and ticker.
  const auto screen = [&](PaymentOrder order, const QString& name) {
    PaymentScreen page(
        order, [order] { return answered([order] { return order; }); },
        [] { return paidOutcome(false); }, [] {}, renderer.language(), lifecycle, clock,
        &rig.ticker);
    // Lets the onPaid task of the paid order finish, so the screenshot shows the settled page.
    drainEvents();
    EXPECT_FALSE(page.qrCode()->isVisibleTo(&page));
    renderer.save(page, {1280, 720}, name);
    renderer.save(page, {720, 540}, name + QStringLiteral("-small"));
  };
  screen(makeOrder("expired", -60), QStringLiteral("payment-expired"));
  screen(makeOrder("paid"), QStringLiteral("payment-paid"));
}

INSTANTIATE_TEST_SUITE_P(Languages, PaymentScreenQrTest, ::testing::Values("zh", "en"));

}  // namespace
}  // namespace ferrowyn::ui
