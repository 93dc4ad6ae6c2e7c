/*
 * These tests check how the snack bar host queues, times, places and closes its messages. The host
 * takes its time from a fake clock, so a test moves through minutes at once and can step to the
 * exact millisecond of a timeout. Two signal spies record what was shown and closed, with the
 * message as the first argument of shown and the reason as the second argument of closed. The
 * keyboard is not used, so the window is shown without waiting for it to become active.
 */
#include "ui/shared/overlay/snack_bar_host.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "ui/core/testing/fake_clock.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;

class SnackBarHostTest : public ::testing::Test {
 protected:
  SnackBarHostTest() {
    window.resize(800, 600);
    window.show();
  }

  // Takes the first visible push button and gives null if there is none. The close button cannot
  // be picked by mistake, since a QToolButton is not a QPushButton.
  QPushButton* actionButton() {
    for (auto* button : host->findChildren<QPushButton*>()) {
      if (button->isVisible()) return button;
    }
    return nullptr;
  }
  QToolButton* closeButton() { return host->findChild<QToolButton*>(); }

  // The order of the members matters: the host's initializer uses the window and the clock, and
  // the spies connect to the host.
  QWidget window;
  testing::FakeClock clock;
  SnackBarHost* host = new SnackBarHost(&window, &clock);
  QSignalSpy shownSpy{host, &SnackBarHost::shown};
  QSignalSpy closedSpy{host, &SnackBarHost::closed};
};

TEST_F(SnackBarHostTest, SnackBarsShowOneAtATimeInTheOrderAskedFor) {
  host->showSnackBar(SnackBar(QStringLiteral("one")));
  host->showSnackBar(SnackBar(QStringLiteral("two")).withDuration(1500ms));
  host->showSnackBar(SnackBar(QStringLiteral("three")).standardPlacement());
  EXPECT_EQ(host->currentMessage(), QStringLiteral("one"));
  EXPECT_EQ(host->queuedCount(), 2);
  EXPECT_TRUE(host->isVisible());

  // The first message has no duration of its own. Stopping at 3999 ms and then adding 1 ms pins
  // the default to exactly 4000 ms.
  clock.advance(3999ms);
  EXPECT_EQ(host->currentMessage(), QStringLiteral("one"));
  clock.advance(1ms);
  EXPECT_EQ(host->currentMessage(), QStringLiteral("two"));
  // A message's time runs from when it is shown, not from when it was queued. The second appears
  // at 4000 ms and gives way to the third at 5500 ms.
  clock.advance(1500ms);
  EXPECT_EQ(host->currentMessage(), QStringLiteral("three"));
  // The standard placement spans the window's bottom edge.
  EXPECT_EQ(host->geometry().width(), window.width());
  EXPECT_EQ(host->geometry().bottom(), window.rect().bottom());
  host->hideCurrent();
  EXPECT_FALSE(host->isShowing());
  EXPECT_FALSE(host->isVisible());

  // The counts are asserted because at() below would read past the end of a shorter list.
  ASSERT_EQ(shownSpy.count(), 3);
  EXPECT_EQ(shownSpy.at(1).at(0).toString(), QStringLiteral("two"));
  ASSERT_EQ(closedSpy.count(), 3);
  EXPECT_EQ(closedSpy.at(0).at(1).value<SnackBarClosedReason>(), SnackBarClosedReason::timeout);
  EXPECT_EQ(closedSpy.at(2).at(1).value<SnackBarClosedReason>(), SnackBarClosedReason::hide);
}

TEST_F(SnackBarHostTest, APersistentSnackBarStaysUntilClosedAndItsActionRuns) {
  int copies = 0;
  host->showSnackBar(SnackBar(QStringLiteral("无法打开浏览器"))
                         .persistent()
                         .withAction(QStringLiteral("复制地址"), [&copies] { ++copies; }));
  host->showSnackBar(SnackBar(QStringLiteral("next")).persistent());
  clock.advance(10min);
  EXPECT_EQ(host->currentMessage(), QStringLiteral("无法打开浏览器"));
  ASSERT_NE(actionButton(), nullptr);
  EXPECT_EQ(actionButton()->accessibleName(), QStringLiteral("复制地址"));
  ASSERT_TRUE(closeButton()->isVisible());
  EXPECT_FALSE(closeButton()->accessibleName().isEmpty());

  // One click on the action has three effects: the callback runs, the message closes although it
  // is persistent, and the next one takes its place.
  QTest::mouseClick(actionButton(), Qt::LeftButton);
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(host->currentMessage(), QStringLiteral("next"));
  QTest::mouseClick(closeButton(), Qt::LeftButton);
  EXPECT_FALSE(host->isShowing());
  EXPECT_EQ(closedSpy.at(0).at(1).value<SnackBarClosedReason>(), SnackBarClosedReason::action);
  EXPECT_EQ(closedSpy.at(1).at(1).value<SnackBarClosedReason>(), SnackBarClosedReason::dismiss);
}

TEST_F(SnackBarHostTest, AFloatingSnackBarKeepsApartFromTheEdgesAndClearDropsTheQueue) {
  host->showSnackBar(SnackBar(QStringLiteral("floating")));
  host->showSnackBar(SnackBar(QStringLiteral("dropped")));
  const QRect card = host->geometry();
  EXPECT_LE(card.width(), 612);
  EXPECT_GT(card.left(), 0);
  EXPECT_LT(card.bottom(), window.rect().bottom());
  EXPECT_EQ(card.center().x(), window.rect().center().x());
  EXPECT_EQ(SnackBarHost::of(&window), host);

  // Closes the message on show and empties the queue, so the second message must not step up in
  // its place.
  host->clear();
  EXPECT_FALSE(host->isShowing());
  EXPECT_EQ(host->queuedCount(), 0);
  // Enough time for both messages at their default duration. The count of 1 shows that the dropped
  // one never appeared, and no timer may be left waiting on the clock.
  clock.advance(10s);
  EXPECT_EQ(shownSpy.count(), 1);
  EXPECT_EQ(clock.pendingTimers(), 0);
}

// A screen reader speaks a notification as it shows, named by its message. (That the host
// announces a message that follows another without hiding goes through AT-SPI: the offscreen
// platform sends no accessibility events to look at.)
TEST_F(SnackBarHostTest, EachSnackBarIsANotificationNamedByItsMessage) {
  host->showSnackBar(SnackBar(QStringLiteral("兑换码不可用")));
  host->showSnackBar(SnackBar(QStringLiteral("已复制")));
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(host);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Notification);
  EXPECT_FALSE(accessible->state().invisible);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("兑换码不可用"));
  // The second message replaces the first at 4000 ms without the host hiding, and the same
  // interface must report the new name. At 8000 ms the queue is empty and the host becomes
  // invisible.
  clock.advance(4000ms);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("已复制"));
  clock.advance(4000ms);
  EXPECT_TRUE(accessible->state().invisible);
}

}  // namespace
}  // namespace ferrowyn::ui
