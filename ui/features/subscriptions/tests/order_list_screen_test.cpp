/*
 * Exercises the order list page in Chinese and English, with loading and order opening replaced by
 * callbacks the test controls. Each load waits on a completer in the fixture, so a test decides
 * when it succeeds or fails, then drains the event loop and checks rows, texts, announcements or
 * keyboard focus. Since a new load installs a new completer, a test has to trigger the load before
 * it completes or fails the gate.
 */
#include "ui/features/subscriptions/presentation/order_list_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <stdexcept>

#include "ui/core/async/completer.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/ticker_rig.h"
#include "ui/shared/testing/announcement_watch.h"
#include "ui/shared/keyboard/busy_control.h"
#include "ui/shared/keyboard/keyboard_owner.h"
#include "ui/shared/testing/keyboard_probe.h"
#include "ui/shared/testing/page_renderer.h"

namespace ferrowyn::ui {
namespace {

using testing::drainEvents;
using testing::PageRenderer;

// units is a string of digits in millionths of a USDT: "54990000" is listed as 54.990000. It must
// be parseable, as the result is dereferenced at once.
PaymentOrder order(const QString& id, const QString& planName, const char* units,
                   const QString& status) {
  PaymentOrder o;
  o.id = id;
  o.planId = QStringLiteral("plan");
  o.planName = planName;
  o.status = status;
  o.address = QStringLiteral("TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE");
  o.amountUnits = *UsdtUnits::fromDigits(units);
  return o;
}

const QList<PaymentOrder> kOrders = {
    order("o1", "年卡", "54990000", "pending"), order("o2", "月卡", "5990000", "paid"),
    order("o3", "季卡", "15990000", "expired"), order("o4", "周卡", "1990000", "review"),
    order("o5", "月卡", "5990000", "refunded")};

// The completer is taken by value so that the coroutine keeps its own copy; a reference would end
// up at the next load's completer once the fixture replaces gate.
QCoro::Task<QList<PaymentOrder>> listed(Completer<QList<PaymentOrder>> gate) {
  co_return co_await gate.wait();
}
QCoro::Task<void> closedLater(Completer<void> closed) { co_await closed.wait(); }

class OrderListScreenTest : public ::testing::TestWithParam<const char*> {
 protected:
  // The tests answer gate straight after open(), which relies on the page calling the load
  // callback during construction. The callbacks and the page refer to fixture members, so the page
  // must not outlive the fixture; each test holds it in a local.
  std::unique_ptr<OrderListScreen> open() {
    return std::make_unique<OrderListScreen>(
        [this] {
          ++loads;
          gate = Completer<QList<PaymentOrder>>();
          return listed(gate);
        },
        [this](PaymentOrder order) {
          opened.append(order.id);
          return closedLater(paymentClosed);
        },
        [] {}, renderer.language(), &rig.ticker);
  }

  PageRenderer renderer{QString::fromLatin1(GetParam())};
  testing::TickerRig rig;
  int loads = 0;
  Completer<QList<PaymentOrder>> gate;
  Completer<void> paymentClosed;
  QStringList opened;
};

TEST_P(OrderListScreenTest, RowsInOrderWithTheirStatusWords) {
  auto page = open();
  gate.complete(kOrders);
  drainEvents();
  const auto rows = page->rows();
  ASSERT_EQ(rows.size(), 5);
  if (QString::fromLatin1(GetParam()) == "zh") {
    EXPECT_EQ(rows[0]->accessibleName(), "年卡 · 54.990000 USDT · 待付款");
    EXPECT_EQ(rows[1]->accessibleName(), "月卡 · 5.990000 USDT · 已确认");
    EXPECT_EQ(rows[2]->accessibleName(), "季卡 · 15.990000 USDT · 已过期");
    EXPECT_EQ(rows[3]->accessibleName(), "周卡 · 1.990000 USDT · 待核对");
    // A refunded order carries the same status words as one under review.
    EXPECT_EQ(rows[4]->accessibleName(), "月卡 · 5.990000 USDT · 待核对");
  } else {
    // Plan names are order data and stay as they are in English; the status words are what
    // changes.
    EXPECT_EQ(rows[0]->accessibleName(), "年卡 · 54.990000 USDT · Awaiting payment");
    EXPECT_EQ(rows[3]->accessibleName(), "周卡 · 1.990000 USDT · Under review");
  }
  renderer.save(*page, {1280, 720}, QStringLiteral("order-list"));
  renderer.save(*page, {720, 540}, QStringLiteral("order-list-small"));
}

TEST_P(OrderListScreenTest, OpeningAnOrderReloadsWhenItsPageCloses) {
  auto page = open();
  gate.complete(kOrders);
  drainEvents();
  // Row 1 is the second order, hence "o2" below. Its page counts as open until paymentClosed
  // completes, so no reload has happened yet.
  page->rows()[1]->click();
  drainEvents();
  EXPECT_EQ(opened, QStringList{"o2"});
  EXPECT_EQ(loads, 1);
  // Ends the task returned by the open callback, which is what triggers the reload. The new gate
  // is left unanswered to catch the page in the middle of loading.
  paymentClosed.complete();
  drainEvents();
  EXPECT_EQ(loads, 2);
  EXPECT_TRUE(page->isLoading());
  EXPECT_EQ(page->rows().size(), 5) << "the previous list stays until the answer";
}

// Each failed load is heard once, in the page's language; a language switch sets the line again
// unheard.
TEST_P(OrderListScreenTest, AFailedListIsHeardOnceForEachLoad) {
  testing::AnnouncementWatch watch;
  auto page = open();
  renderer.render(*page, {720, 540});
  gate.fail(std::make_exception_ptr(std::runtime_error("offline")));
  drainEvents();
  const QString failure = QString::fromLatin1(GetParam()) == "zh"
                              ? QStringLiteral("订单加载失败，点击重试")
                              : QStringLiteral("Couldn't load orders. Click to retry");
  EXPECT_EQ(watch.heard(), QStringList{failure});
  // Switches to the other language and back, so the failure line is set twice and ends in the
  // original wording. An announcement from either switch would add an extra entry to the final
  // comparison.
  renderer.setLanguage(QString::fromLatin1(GetParam()) == "zh" ? QStringLiteral("en")
                                                               : QStringLiteral("zh"));
  renderer.setLanguage(QString::fromLatin1(GetParam()));
  drainEvents();
  page->retryButton()->click();
  // The click has already run the load callback, so gate is the second load's completer here.
  gate.fail(std::make_exception_ptr(std::runtime_error("offline")));
  drainEvents();
  EXPECT_EQ(watch.heard(), (QStringList{failure, failure}));
}

TEST_P(OrderListScreenTest, FailureEmptyAndTheReloadThatKeepsTheFailureShown) {
  auto page = open();
  renderer.render(*page, {720, 540});
  gate.fail(std::make_exception_ptr(std::runtime_error("offline")));
  drainEvents();
  EXPECT_TRUE(page->hasFailed());
  EXPECT_TRUE(page->retryButton()->isVisibleTo(page.get()));
  renderer.save(*page, {720, 540}, QStringLiteral("order-list-failed"));

  page->retryButton()->click();
  EXPECT_EQ(loads, 2);
  // Checked before any events are drained, with the second load still unanswered.
  EXPECT_TRUE(page->retryButton()->isVisibleTo(page.get())) << "the failure stays while reloading";
  gate.complete({});
  drainEvents();
  EXPECT_FALSE(page->retryButton()->isVisibleTo(page.get()));
  // The empty text is looked up among the visible labels, because a label may exist with that text
  // and yet be hidden.
  bool emptyShown = false;
  for (auto* label : page->findChildren<QLabel*>()) {
    if (label->isVisibleTo(page.get()) &&
        label->text() == (QString::fromLatin1(GetParam()) == "zh" ? "暂无订单" : "No orders yet")) {
      emptyShown = true;
    }
  }
  EXPECT_TRUE(emptyShown);

  page->refreshButton()->click();
  EXPECT_EQ(loads, 3);
  EXPECT_FALSE(page->refreshButton()->accessibleName().isEmpty());
}

// With the keyboard alone: a retry keeps the keyboard, busy, through its reload and through
// another failure; when the rows come it is on the first row, having passed through no other
// control on the way.
TEST_P(OrderListScreenTest, ARetryKeepsTheKeyboardUntilTheRowsComeAndHandsItToTheFirst) {
  installKeyboardOwner();
  auto page = open();
  page->resize(1280, 720);
  page->show();
  page->activateWindow();
  // Focus checks need an active window, so the test stops here if the window does not get
  // activated.
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
  gate.fail(std::make_exception_ptr(std::runtime_error("offline")));
  drainEvents();
  page->retryButton()->setFocus(Qt::TabFocusReason);
  QList<QPointer<QWidget>> reached;
  // Connected after the retry button has received focus, so that this first move is not recorded.
  const QMetaObject::Connection recording =
      QObject::connect(qApp, &QApplication::focusChanged,
                       [&](QWidget*, QWidget* now) { reached.append(QPointer<QWidget>(now)); });

  testing::tapKey(Qt::Key_Return);
  // An assertion rather than an expectation: without a second load, the gate failed next would be
  // the one already used.
  ASSERT_EQ(loads, 2);
  EXPECT_TRUE(isBusy(page->retryButton()));
  gate.fail(std::make_exception_ptr(std::runtime_error("offline")));
  drainEvents();
  EXPECT_FALSE(isBusy(page->retryButton()));
  EXPECT_EQ(QApplication::focusWidget(), page->retryButton()) << testing::focusName();
  EXPECT_TRUE(reached.isEmpty()) << "the keyboard moved through a second failure";

  testing::tapKey(Qt::Key_Return);
  ASSERT_EQ(loads, 3);
  gate.complete(kOrders);
  drainEvents();
  ASSERT_EQ(page->rows().size(), 5);
  EXPECT_EQ(QApplication::focusWidget(), page->rows()[0]) << testing::focusName();
  for (const QPointer<QWidget>& now : reached) {
    // A null entry is accepted: focusChanged reports null when no widget has focus, and a QPointer
    // turns null when its widget is destroyed.
    EXPECT_TRUE(now.isNull() || now == page->rows()[0])
        << "the keyboard went through " << now->accessibleName().toStdString();
  }
  // The lambda refers to reached, which is destroyed before page because it was declared later.
  // Focus changes while the page is torn down would otherwise still reach the lambda.
  QObject::disconnect(recording);
}

// Runs each test once per language; the value arrives through GetParam() and sets the renderer's
// language.
INSTANTIATE_TEST_SUITE_P(Languages, OrderListScreenTest, ::testing::Values("zh", "en"));

}  // namespace
}  // namespace ferrowyn::ui
