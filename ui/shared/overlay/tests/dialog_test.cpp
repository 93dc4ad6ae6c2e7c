/*
 * These tests open modal dialogs over a page and close them with simulated keys and clicks,
 * checking the answer, the number of open dialogs and where the keyboard focus lies. The fixture
 * supplies an active window, the page and a dialog with two buttons, and remembers the buttons so
 * that a test can click them. The dialog is already open when showDialog returns, so a test first
 * acts on it and only then passes the pending answer to runTask. An empty optional stands for a
 * dialog closed without a button, which differs from the false of the cancel button.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "ui/core/testing/event_loop.h"
#include "ui/shared/overlay/alert_dialog.h"
#include "ui/shared/overlay/show_dialog.h"

namespace ferrowyn::ui {
namespace {

using testing::runTask;

// The members are public because the lambdas in the table of closings reach the buttons and the
// barrier from outside the class.
class DialogTest : public ::testing::Test {
 public:
  DialogTest() {
    window.resize(800, 600);
    page = new QWidget(&window);
    page->setGeometry(window.rect());
    window.show();
    window.activateWindow();
    // QApplication::focusWidget gives null while no window of the application is active, so the
    // focus checks need this wait. It is an EXPECT because a constructor cannot use ASSERT, which
    // returns from the function.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  // Each call overwrites cancel and confirm, so a test with two dialogs must copy the pointers it
  // still needs before building the second one. The last argument of addButton is the answer that
  // button gives: false for cancel, true for confirm.
  AlertDialog* confirmDialog() {
    auto* dialog = new AlertDialog(QStringLiteral("确认退出当前账号？"), QStringLiteral("正文"));
    cancel = dialog->addButton(QStringLiteral("取消"), ButtonVariant::text, false);
    confirm = dialog->addButton(QStringLiteral("确认退出"), ButtonVariant::filled, true);
    return dialog;
  }
  OverlayLayer* layer() { return OverlayLayer::find(page); }
  QWidget* barrierOf(OverlayDialog* dialog) {
    // The barrier is the layer's child just below the dialog.
    const auto children = layer()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // With the children [barrier, dialog] the index is 1 and the result is child 0. An index of -1
    // (not a child of the layer) or 0 (nothing below it) gives null.
    const auto at = children.indexOf(dialog);
    return at > 0 ? children.at(at - 1) : nullptr;
  }

  QWidget window;
  QWidget* page = nullptr;
  QPushButton* cancel = nullptr;
  QPushButton* confirm = nullptr;
};

// One way to close the dialog and the answer it must give. The act receives the fixture as an
// argument because the buttons exist only once the running test has built its dialog.
struct Closing {
  const char* name;
  std::function<void(DialogTest&, AlertDialog*)> act;
  std::optional<bool> expected;
};

class DialogClosingTest : public DialogTest, public ::testing::WithParamInterface<Closing> {};

// GoogleTest finds this overload by argument lookup and prints the name for a failing case,
// instead of the raw bytes of the struct.
void PrintTo(const Closing& closing, std::ostream* out) { *out << closing.name; }
// The result becomes the end of the test's name, as in
// Ways/DialogClosingTest.GivesTheAnswerOfHowItWasClosed/Escape. GoogleTest accepts only letters,
// digits and underscores here, and each name must be unique in the suite.
std::string closingName(const ::testing::TestParamInfo<Closing>& closing) {
  return closing.param.name;
}

TEST_P(DialogClosingTest, GivesTheAnswerOfHowItWasClosed) {
  AlertDialog* dialog = confirmDialog();
  auto answer = showDialog<bool>(page, dialog);
  // The count is read before runTask, which pins down that showDialog opens the dialog at once
  // rather than when its answer is awaited.
  ASSERT_EQ(layer()->dialogCount(), 1);
  EXPECT_TRUE(layer()->isVisible());
  // The dialog has the keyboard on its first control, not the page behind.
  EXPECT_EQ(QApplication::focusWidget(), cancel);
  GetParam().act(*this, dialog);
  EXPECT_EQ(runTask(std::move(answer)), GetParam().expected);
  EXPECT_EQ(layer()->dialogCount(), 0);
  EXPECT_FALSE(layer()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DialogClosingTest,
    ::testing::Values(Closing{"Escape",
                              [](DialogTest&, AlertDialog*) {
                                // The key goes to whatever has the focus, as a real key press
                                // would, so this also covers Escape reaching the dialog from one
                                // of its buttons.
                                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                              },
                              std::nullopt},
                      Closing{"ClickOutside",
                              [](DialogTest& fixture, AlertDialog* dialog) {
                                // The point is in the barrier's own coordinates, 4 pixels in from
                                // its top left corner.
                                QTest::mouseClick(fixture.barrierOf(dialog), Qt::LeftButton, {},
                                                  QPoint(4, 4));
                              },
                              std::nullopt},
                      Closing{"FilledButton",
                              [](DialogTest& fixture, AlertDialog*) {
                                QTest::mouseClick(fixture.confirm, Qt::LeftButton);
                              },
                              true},
                      Closing{"TextButton",
                              [](DialogTest& fixture, AlertDialog*) {
                                QTest::mouseClick(fixture.cancel, Qt::LeftButton);
                              },
                              false},
                      Closing{"EnterOnTheFocusedButton",
                              [](DialogTest&, AlertDialog*) {
                                // The focus starts on cancel, so one Tab moves it to confirm and
                                // Space presses that button, hence the answer true.
                                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
                              },
                              true}),
    closingName);

TEST_F(DialogTest, ADialogThatKeepsItsBarrierStillClosesOnEscape) {
  AlertDialog* dialog = confirmDialog();
  dialog->setBarrierDismissible(false);
  auto answer = showDialog<bool>(page, dialog);
  QTest::mouseClick(barrierOf(dialog), Qt::LeftButton, {}, QPoint(4, 4));
  // A closing that the click had only posted to the event loop gets its chance to run here, before
  // the count is checked.
  testing::drainEvents();
  EXPECT_EQ(layer()->dialogCount(), 1);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(runTask(std::move(answer)), std::nullopt);
}

TEST_F(DialogTest, TabStaysInsideTheDialogAndEscapeClosesOnlyTheTopOne) {
  auto* behind = new QPushButton(QStringLiteral("behind"), page);
  behind->show();
  // This is the widget the focus must come back to after both dialogs have closed.
  behind->setFocus();
  auto lower = showDialog<bool>(page, confirmDialog());
  // Copied now because the next confirmDialog call points cancel at the upper dialog's button.
  QPushButton* lowerCancel = cancel;
  auto upper = showDialog<bool>(page, confirmDialog());
  QPushButton* upperCancel = cancel;
  QPushButton* upperConfirm = confirm;
  EXPECT_EQ(QApplication::focusWidget(), upperCancel);
  // Four steps over two buttons go round twice, so the wrap from the last button to the first is
  // covered. Reaching the lower dialog or the page's button fails the check.
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    EXPECT_TRUE(focused == upperCancel || focused == upperConfirm)
        << i << (focused ? focused->metaObject()->className() : "null");
  }
  // Only the upper answer may complete here. The lower dialog stays open, and its cancel button
  // gives false below.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(runTask(std::move(upper)), std::nullopt);
  EXPECT_EQ(layer()->dialogCount(), 1);
  QTest::mouseClick(lowerCancel, Qt::LeftButton);
  EXPECT_EQ(runTask(std::move(lower)), std::optional<bool>(false));
  // Focus returns to where it was before the dialogs.
  EXPECT_EQ(QApplication::focusWidget(), behind);
}

// Whatever takes the keyboard behind an open dialog (the window activated again, a page that
// focuses its field) gives it back to the dialog: Tab cycles inside it, typing never reaches
// the page, Escape closes it and the field behind has the keyboard again.
TEST_F(DialogTest, TheDialogHoldsTheKeyboardAcrossActivationAndAgainstThePageBehind) {
  auto* field = new QLineEdit(page);
  field->show();
  field->setFocus();
  // Gives the field a known text, so that the comparison at the end shows whether later typing
  // leaked into it.
  QTest::keyClicks(field, QStringLiteral("FERRO-"));
  auto answer = showDialog<bool>(page, confirmDialog());
  ASSERT_EQ(QApplication::focusWidget(), cancel);

  // Takes the activation away from the window, as switching to another program would, so that the
  // return to it can be tested.
  QApplication::setActiveWindow(nullptr);
  field->setFocus();  // the page asks for the keyboard while the window is inactive
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(QApplication::focusWidget(), cancel);
  page->setFocus();  // the window's activation hands the keyboard to the content
  EXPECT_EQ(QApplication::focusWidget(), cancel);

  // Even steps press Tab and odd steps Backtab, so from cancel the focus goes to confirm and back
  // three times, and both directions are tried.
  for (int i = 0; i < 6; ++i) {
    QTest::keyClick(QApplication::focusWidget(), i % 2 ? Qt::Key_Backtab : Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    EXPECT_TRUE(focused == cancel || focused == confirm)
        << i << (focused ? focused->metaObject()->className() : "null");
  }
  // Had the focus slipped to the page, these letters would be appended to the field's text.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("MONTH"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(runTask(std::move(answer)), std::nullopt);
  EXPECT_EQ(layer()->dialogCount(), 0);
  EXPECT_EQ(QApplication::focusWidget(), field);
  EXPECT_EQ(field->text(), QStringLiteral("FERRO-"));
}

// A dialog opened before its window was ever active has the keyboard once the window is.
TEST(DialogBeforeActivation, HasTheKeyboardOnceTheWindowIsActive) {
  QWidget window;
  window.resize(800, 600);
  auto* page = new QWidget(&window);
  page->setGeometry(window.rect());
  auto* field = new QLineEdit(page);
  // The window is still hidden, so this only marks the field as the one to get the focus later.
  // The dialog must take precedence over it on activation and hand the focus back when it closes.
  field->setFocus();
  auto* dialog = new AlertDialog(QStringLiteral("发现新版本 9.9.9"), QStringLiteral("正文"));
  dialog->addButton(QStringLiteral("稍后"), ButtonVariant::text, false);
  auto answer = showDialog<bool>(page, dialog);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QWidget* focused = QApplication::focusWidget();
  // An ASSERT, because the Tab below is sent to this widget and needs it to exist.
  ASSERT_TRUE(focused == dialog || dialog->isAncestorOf(focused))
      << (focused ? focused->metaObject()->className() : "null");
  // With a single button there is no other one to move to, so a Tab that was not kept inside would
  // leave for the field.
  QTest::keyClick(focused, Qt::Key_Tab);
  EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(runTask(std::move(answer)), std::nullopt);
  EXPECT_EQ(QApplication::focusWidget(), field);
}

}  // namespace
}  // namespace ferrowyn::ui
