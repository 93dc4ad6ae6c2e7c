/*
 * Drives the redeem page with clicks and keys and records what it hands to its callbacks. The
 * fixture stacks the page over the background in one frame, with a snack bar host for notices. Its
 * callbacks stand in for the home flow: they count claims, collect codes and, when asked, mark the
 * page busy as a running request would. Tests end such a request by calling setBusy(false).
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QTest>
#include <optional>

#include "ui/core/localization/translate.h"
#include "ui/core/testing/fake_clock.h"
#include "ui/core/testing/ticker_rig.h"
#include "ui/features/redeem/presentation/redeem_screen.h"
#include "ui/shared/background/shanshui_background.h"
#include "ui/shared/keyboard/busy_control.h"
#include "ui/shared/keyboard/keyboard_owner.h"
#include "ui/shared/overlay/snack_bar_host.h"
#include "ui/shared/testing/keyboard_probe.h"
#include "ui/shared/testing/page_renderer.h"
#include "ui/shared/widgets/progress_ring.h"

namespace ferrowyn::ui {
namespace {

using testing::PageRenderer;

class RedeemScreenTest : public ::testing::TestWithParam<const char*> {
 protected:
  // The callbacks refer to screen while it is still being built, which is fine because they run
  // only on a later press.
  RedeemScreenTest()
      : renderer(QString::fromLatin1(GetParam())),
        screen(
            [this]() -> QCoro::Task<void> {
              ++freeWeekClaims;
              if (busyWhileRequesting) screen.setBusy(true);
              co_return;
            },
            [this](QString code) -> QCoro::Task<void> {
              appliedCodes.append(code);
              if (busyWhileRequesting) screen.setBusy(true);
              co_return;
            },
            [] {}, renderer.language(), &rig.ticker) {
    layers = new QStackedLayout(&frame);
    // StackAll keeps every layer visible at once. The background is added after the page, so the
    // page has to be raised above it.
    layers->setStackingMode(QStackedLayout::StackAll);
    layers->addWidget(&screen);
    layers->addWidget(new ShanshuiBackground(rig.ticker, false, &frame));
    screen.raise();
    host = new SnackBarHost(&frame, &clock);
  }
  // Adding screen to the layout made it a child of frame, and frame is destroyed first, being
  // declared later. Without this line frame would delete a member that was never allocated with
  // new.
  ~RedeemScreenTest() override { screen.setParent(nullptr); }

  PageRenderer renderer;
  testing::TickerRig rig;
  testing::FakeClock clock;
  // Takes the renderer's language and the rig's ticker, so it must stay declared after both.
  RedeemScreen screen;
  QWidget frame;
  QStackedLayout* layers;
  SnackBarHost* host;
  int freeWeekClaims = 0;
  QStringList appliedCodes;
  // The home flow marks the page busy while its request runs.
  bool busyWhileRequesting = false;
};

TEST_P(RedeemScreenTest, ABlankCodeIsRefusedAndATypedOneIsSentTrimmedAsTyped) {
  renderer.save(frame, {1280, 720}, QStringLiteral("redeem"));
  screen.codeField()->setText(QStringLiteral("   "));
  screen.applyButton()->click();
  EXPECT_TRUE(appliedCodes.isEmpty());
  EXPECT_EQ(host->currentMessage(), i18n::tr(QStringLiteral("请输入兑换券码")));

  screen.codeField()->setText(QStringLiteral("  ab-12Cd \t"));
  screen.applyButton()->click();
  EXPECT_EQ(appliedCodes, QStringList{QStringLiteral("ab-12Cd")});
  // The field keeps even its spaces and tab, while the callback above got the trimmed code.
  EXPECT_EQ(screen.codeField()->text(), QStringLiteral("  ab-12Cd \t")) << "the page never clears it";

  screen.freeWeekButton()->click();
  EXPECT_EQ(freeWeekClaims, 1);
}

TEST_P(RedeemScreenTest, WhileBusyBothButtonsAreBusyAndOnlyTheFreeWeekShowsProgress) {
  screen.setBusy(true);
  EXPECT_TRUE(isBusy(screen.freeWeekButton()));
  EXPECT_TRUE(isBusy(screen.applyButton()));
  EXPECT_TRUE(screen.freeWeekButton()->text().isEmpty());
  EXPECT_FALSE(screen.applyButton()->text().isEmpty());
  EXPECT_FALSE(screen.freeWeekButton()->accessibleName().isEmpty());
  renderer.save(frame, {1280, 720}, QStringLiteral("redeem-busy"));
  const auto rings = screen.freeWeekButton()->findChildren<ProgressRing*>();
  ASSERT_EQ(rings.size(), 1);
  // Asks whether the ring would show if the page did, so the answer does not depend on the frame
  // being on screen.
  EXPECT_TRUE(rings[0]->isVisibleTo(&screen));

  screen.codeField()->setText(QStringLiteral("CODE"));
  // Emits the signal directly, so the busy check in the slot is tested without needing keyboard
  // focus.
  screen.codeField()->returnPressed();
  EXPECT_TRUE(appliedCodes.isEmpty());
  screen.setBusy(false);
  EXPECT_FALSE(isBusy(screen.applyButton()));
  EXPECT_TRUE(screen.applyButton()->isEnabled());
  EXPECT_FALSE(rings[0]->isVisibleTo(&screen));
}

// Return held on either button or in the voucher field acts once; the keyboard stays where it
// was, on the busy button or in the field, and nothing else submits meanwhile.
TEST_P(RedeemScreenTest, AHeldReturnRedeemsOnceAndTheKeyboardStaysWhereItWas) {
  installKeyboardOwner();
  // The first press must mark the page busy, as that is what makes it ignore the rest of the held
  // key.
  busyWhileRequesting = true;
  frame.resize(1280, 720);
  frame.show();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));

  // Runs once with the repeats marked as such and once unmarked, where they look like separate
  // presses and only the busy state can hold them back.
  for (const bool marked : {true, false}) {
    SCOPED_TRACE(marked ? "repeats marked" : "repeats unmarked");
    screen.freeWeekButton()->setFocus(Qt::TabFocusReason);
    testing::holdKey(Qt::Key_Return, 20, marked);
    testing::settleEvents();
    EXPECT_EQ(QApplication::focusWidget(), screen.freeWeekButton()) << testing::focusName();
    EXPECT_FALSE(host->isShowing()) << "nothing was sent from the empty code field";
    // Ends the first round's request; otherwise the page would still be busy and the second round
    // could claim nothing.
    screen.setBusy(false);  // the claim's answer
    EXPECT_EQ(QApplication::focusWidget(), screen.freeWeekButton()) << testing::focusName();
  }
  // One claim for each of the two rounds, however many key events each sent.
  EXPECT_EQ(freeWeekClaims, 2);

  screen.codeField()->setFocus(Qt::TabFocusReason);
  // Typed once for both rounds: the page keeps the text, so the second round sends the same code
  // again.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("FERRO-MONTH-30"));
  for (const bool marked : {true, false}) {
    SCOPED_TRACE(marked ? "repeats marked" : "repeats unmarked");
    testing::holdKey(Qt::Key_Return, 20, marked);
    testing::settleEvents();
    screen.setBusy(false);  // the redeem's answer
    testing::settleEvents();
    EXPECT_EQ(QApplication::focusWidget(), screen.codeField()) << testing::focusName();
  }
  EXPECT_EQ(appliedCodes,
            QStringList({QStringLiteral("FERRO-MONTH-30"), QStringLiteral("FERRO-MONTH-30")}));

  screen.applyButton()->setFocus(Qt::TabFocusReason);
  testing::holdKey(Qt::Key_Return, 20, true);
  testing::settleEvents();
  EXPECT_EQ(QApplication::focusWidget(), screen.applyButton()) << testing::focusName();
  // Two codes from the field rounds and one from this button. Any repeat acted upon would raise
  // the count above 3.
  EXPECT_EQ(appliedCodes.size(), 3);
  frame.hide();
}

INSTANTIATE_TEST_SUITE_P(Languages, RedeemScreenTest, ::testing::Values("zh", "en"));

}  // namespace
}  // namespace ferrowyn::ui
