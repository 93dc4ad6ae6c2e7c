/*
 * Drives the sign-out page with simulated clicks and key taps through three courses: cancel then
 * confirm, a refused sign-out, and a keyboard-only run paused midway. The fixture plays the server
 * through the coroutine it hands to the controller, and the tests steer that coroutine with the
 * fixture's fields. Buttons are looked up again by accessible name at each use, and results that
 * arrive through the event loop are pumped for before they are checked.
 */
#include "ui/shared/examples/sign_out_example_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <optional>

#include "ui/core/async/completer.h"
#include "ui/core/testing/event_loop.h"
#include "ui/shared/keyboard/busy_control.h"
#include "ui/shared/keyboard/keyboard_owner.h"
#include "ui/shared/overlay/alert_dialog.h"
#include "ui/shared/overlay/overlay_layer.h"
#include "ui/shared/overlay/snack_bar_host.h"
#include "ui/shared/testing/keyboard_probe.h"
#include "ui/shared/testing/page_renderer.h"

namespace ferrowyn::ui::examples {
namespace {

using ui::testing::PageRenderer;
using ui::testing::pumpUntil;

class SignOutExamplePageTest : public ::testing::Test {
 protected:
  QPushButton* signOutButton() {
    for (auto* button : page.findChildren<QPushButton*>()) {
      if (button->accessibleName() == QStringLiteral("退出登录")) return button;
    }
    return nullptr;
  }
  // Null while no dialog is on top, so asserting on the result also checks that the confirmation
  // opened.
  QPushButton* dialogButton(const QString& name) {
    OverlayLayer* layer = OverlayLayer::find(&page);
    if (layer == nullptr || layer->topDialog() == nullptr) return nullptr;
    for (auto* button : layer->topDialog()->findChildren<QPushButton*>()) {
      if (button->accessibleName() == name) return button;
    }
    return nullptr;
  }

  PageRenderer renderer{QStringLiteral("zh")};
  int calls = 0;
  bool serverAccepts = true;
  // When set, the server answers only when the test completes it.
  std::optional<Completer<void>> answer;
  // The lambda reads the fixture's fields when it is called, not when it is built, so a test can
  // still set them after the page exists, as long as it does so before confirming.
  SignOutExampleController controller{[this]() -> QCoro::Task<bool> {
                                        ++calls;
                                        if (answer) co_await answer->wait();
                                        co_return serverAccepts;
                                      },
                                      QStringLiteral("demo@ferrowyn.test")};
  int signedOut = 0;
  SignOutExamplePage page{controller, [this] { ++signedOut; }};
};

TEST_F(SignOutExamplePageTest, SignsOutOnlyAfterTheConfirmation) {
  renderer.save(page, {640, 480}, QStringLiteral("kit-example-page"));
  ASSERT_NE(signOutButton(), nullptr);
  QTest::mouseClick(signOutButton(), Qt::LeftButton);
  ASSERT_NE(dialogButton(QStringLiteral("取消")), nullptr);
  renderer.save(page, {640, 480}, QStringLiteral("kit-example-page-confirm"));
  QTest::mouseClick(dialogButton(QStringLiteral("取消")), Qt::LeftButton);
  // Lets anything the cancel queued run first; otherwise a late call could slip past the zero
  // check.
  ui::testing::drainEvents();
  EXPECT_EQ(calls, 0);

  QTest::mouseClick(signOutButton(), Qt::LeftButton);
  QTest::mouseClick(dialogButton(QStringLiteral("确认退出")), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return signedOut == 1; }));
  EXPECT_EQ(calls, 1);
}

TEST_F(SignOutExamplePageTest, AFailedSignOutShowsASnackBar) {
  serverAccepts = false;
  renderer.render(page, {640, 480});
  QTest::mouseClick(signOutButton(), Qt::LeftButton);
  QTest::mouseClick(dialogButton(QStringLiteral("确认退出")), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] {
    SnackBarHost* host = SnackBarHost::find(&page);
    return host != nullptr && host->isShowing();
  }));
  EXPECT_EQ(SnackBarHost::find(&page)->currentMessage(),
            QStringLiteral("退出未完成，请检查网络后重试。"));
  EXPECT_EQ(signedOut, 0);
  // Both checks are needed: setBusy leaves a control enabled, so isEnabled alone would also pass
  // while the request still ran.
  EXPECT_FALSE(isBusy(signOutButton()));
  EXPECT_TRUE(signOutButton()->isEnabled());
}

// With the keyboard alone: the confirmation gives the keyboard back to 退出登录, which keeps it,
// busy, while the sign-out runs and after it failed.
TEST_F(SignOutExamplePageTest, TheKeyboardStaysOnTheButtonWhileItSignsOut) {
  // Return presses the focused button through this application-wide filter. It belongs to qApp and
  // so outlives this test; a repeated call changes nothing.
  installKeyboardOwner();
  serverAccepts = false;
  // Must be set before the confirmation, so that the request stays open and the busy state can be
  // observed.
  answer.emplace();
  page.resize(640, 480);
  page.show();
  page.activateWindow();
  // QApplication::focusWidget() is null unless a window of the application is active, so the focus
  // checks below depend on this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
  signOutButton()->setFocus(Qt::TabFocusReason);
  ui::testing::tapKey(Qt::Key_Return);
  ui::testing::drainEvents();
  ASSERT_NE(dialogButton(QStringLiteral("确认退出")), nullptr);
  dialogButton(QStringLiteral("确认退出"))->setFocus(Qt::TabFocusReason);
  ui::testing::tapKey(Qt::Key_Return);
  ui::testing::drainEvents();
  ASSERT_EQ(calls, 1);
  EXPECT_TRUE(isBusy(signOutButton()));
  // Disabling the button instead would make Qt move the focus off it.
  EXPECT_EQ(QApplication::focusWidget(), signOutButton()) << ui::testing::focusName();
  // The coroutine resumes here and returns false, so signedOut stays 0.
  answer->complete();
  ASSERT_TRUE(pumpUntil([&] { return !isBusy(signOutButton()); }));
  EXPECT_EQ(QApplication::focusWidget(), signOutButton()) << ui::testing::focusName();
  EXPECT_EQ(signedOut, 0);
  page.hide();
}

}  // namespace
}  // namespace ferrowyn::ui::examples
