/*
 * Drives the installed keyboard rules through a real, active window and checks which control ends
 * up focused. The fixture stacks a button, a list and another button in one column, so Qt has
 * somewhere to move the focus when the focused control goes busy. The busy tests focus a control,
 * take away its ability to hold the keyboard, settle, then bring it or a replacement back and
 * settle again. The Enter tests send keys to buttons and a text field and count clicks and submits
 * instead.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

#include "ui/shared/keyboard/keyboard_rules.h"
#include "ui/shared/testing/keyboard_probe.h"

namespace ferrowyn::ui {
namespace {

using testing::focusName;

// A button drawn by the program itself, as the rail's items and the account rows are.
class PaintedButton final : public QAbstractButton {
 public:
  explicit PaintedButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  // Pure virtual in QAbstractButton, so it must be defined; the key tests don't depend on what is
  // drawn.
  void paintEvent(QPaintEvent*) override {}
  QSize sizeHint() const override { return {80, 30}; }
};

// Built afresh for each test, so installKeyboardRules() can run many times in one process and has
// to tolerate that.
class KeyboardRulesTest : public ::testing::Test {
 public:
  KeyboardRulesTest() {
    installKeyboardRules();
    window.resize(400, 500);
    column = new QVBoxLayout(&window);
    before = addButton("before");
    list = new QWidget(&window);
    listColumn = new QVBoxLayout(list);
    column->addWidget(list);
    after = addButton("after");
    window.show();
    window.activateWindow();
    // QApplication::focusWidget() is null while no window of the application is active, and
    // several tests expect null, so without this wait they could pass for the wrong reason. EXPECT
    // is used because ASSERT returns from the function, which a constructor does not allow.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  QPushButton* addButton(const char* name) {
    auto* button = new QPushButton(QString::fromLatin1(name), &window);
    button->setObjectName(QString::fromLatin1(name));
    column->addWidget(button);
    return button;
  }

  // A list whose rows are made again, as a page does after a reload.
  QList<QPushButton*> buildRows(int count, bool enabled) {
    // Rows are appended below whatever the list already holds. With enabled false they start out
    // unable to take the keyboard, as rows of a page still loading do.
    QList<QPushButton*> rows;
    for (int i = 0; i < count; ++i) {
      auto* row = new QPushButton(QStringLiteral("row %1").arg(i), list);
      row->setObjectName(QStringLiteral("row %1").arg(i));
      row->setEnabled(enabled);
      listColumn->addWidget(row);
      rows.append(row);
    }
    return rows;
  }

  static void settle() { testing::settleEvents(); }

  // Held by value and ancestor of the widgets made here, so its destructor deletes them; the raw
  // pointers below own nothing.
  QWidget window;
  QVBoxLayout* column = nullptr;
  QPushButton* before = nullptr;
  QWidget* list = nullptr;
  QVBoxLayout* listColumn = nullptr;
  QPushButton* after = nullptr;
};

// start and end receive the control itself, so a way can also act on its surroundings, as
// ItsListDisabled does through parentWidget().
struct Busy {
  const char* name;
  std::function<void(QWidget*)> start;
  std::function<void(QWidget*)> end;
};

class BusyControlTest : public KeyboardRulesTest, public ::testing::WithParamInterface<Busy> {};

void PrintTo(const Busy& busy, std::ostream* out) { *out << busy.name; }
// Supplies the suffix of the test's name, as in "Ways/BusyControlTest.../Hidden", so the names
// must be unique and free of spaces.
std::string busyName(const ::testing::TestParamInfo<Busy>& busy) { return busy.param.name; }

TEST_P(BusyControlTest, GetsTheKeyboardBackAndNothingElseHoldsItMeanwhile) {
  // A single row leaves no sibling to fall back on, so "row 0" at the end can only be the same
  // control.
  QList<QPushButton*> rows = buildRows(1, true);
  settle();
  QPushButton* busy = rows.front();
  busy->setFocus();
  ASSERT_EQ(focusName(), "row 0");
  QSignalSpy afterPressed(after, &QAbstractButton::clicked);

  GetParam().start(busy);
  settle();
  // Qt handed the keyboard to the next button; a Space meant for the busy one presses nothing.
  EXPECT_EQ(QApplication::focusWidget(), nullptr) << focusName();
  // Sent to the window because no widget has the focus to receive it.
  QTest::keyClick(&window, Qt::Key_Space);
  EXPECT_EQ(afterPressed.count(), 0);

  GetParam().end(busy);
  settle();
  EXPECT_EQ(focusName(), "row 0");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, BusyControlTest,
    ::testing::Values(Busy{"Disabled", [](QWidget* w) { w->setEnabled(false); },
                           [](QWidget* w) { w->setEnabled(true); }},
                      Busy{"Hidden", [](QWidget* w) { w->hide(); }, [](QWidget* w) { w->show(); }},
                      Busy{"ItsListDisabled",
                           [](QWidget* w) { w->parentWidget()->setEnabled(false); },
                           [](QWidget* w) { w->parentWidget()->setEnabled(true); }}),
    busyName);

TEST_F(KeyboardRulesTest, ARebuiltListGivesTheKeyboardToTheRowInTheBusyRowsPlace) {
  QList<QPushButton*> rows = buildRows(3, true);
  settle();
  rows.at(1)->setFocus();
  // The page disables its rows while it reloads, then makes them again and enables them.
  for (QPushButton* row : rows) row->setEnabled(false);
  // The old rows stay alive until their deferred deletion runs, so they share the list with the
  // new ones for a moment. The rename below tells the two sets apart in the final check.
  for (QPushButton* row : rows) row->deleteLater();
  QList<QPushButton*> rebuilt = buildRows(3, false);
  for (QPushButton* row : rebuilt) row->setObjectName(row->objectName() + QStringLiteral(" new"));
  settle();
  EXPECT_EQ(QApplication::focusWidget(), nullptr) << focusName();
  // Row 0 is enabled first, yet the keyboard must end on the middle row: place decides, not which
  // row is ready soonest.
  for (QPushButton* row : rebuilt) row->setEnabled(true);
  settle();
  EXPECT_EQ(focusName(), "row 1 new");
}

TEST_F(KeyboardRulesTest, ADestroyedRowGivesItToItsNearestNeighbour) {
  QList<QPushButton*> rows = buildRows(3, true);
  settle();
  rows.at(2)->setFocus();
  // Deleted at once while focused, with no rebuilt row to follow. Of the two rows left, row 1 is
  // one place away and row 0 two. rows.at(2) dangles from here on and must not be read.
  delete rows.at(2);
  settle();
  // The nearest of its kind under the list: the row above it, not a button outside the list.
  EXPECT_EQ(focusName(), "row 1");
}

TEST_F(KeyboardRulesTest, AControlThatGaveItsPlaceToTheNextStateGivesItToItsNeighbour) {
  // A reload button: hidden and disabled while it loads, enabled again but no longer shown once
  // the list has come.
  QList<QPushButton*> rows = buildRows(2, true);
  auto* reload = new QPushButton(QStringLiteral("reload"), list);
  reload->setObjectName(QStringLiteral("reload"));
  listColumn->addWidget(reload);
  settle();
  reload->setFocus();
  reload->setEnabled(false);
  reload->hide();
  settle();
  EXPECT_EQ(QApplication::focusWidget(), nullptr) << focusName();
  // Until now the wait went on although both rows could have taken the keyboard. Enabled but still
  // hidden, the button can't take it, so the row just above gets it.
  reload->setEnabled(true);
  settle();
  EXPECT_EQ(focusName(), "row 1");
}

TEST_F(KeyboardRulesTest, TheNextTextFieldKeepsTheKeyboard) {
  // Sending a code: the button is busy, the code field after it is where the user types next.
  auto* field = new QLineEdit(&window);
  field->setObjectName(QStringLiteral("code"));
  column->insertWidget(1, field);
  // The field was created last and would come last in the Tab chain; this puts it straight after
  // the button, where Qt moves the focus next.
  QWidget::setTabOrder(before, field);
  settle();
  before->setFocus();
  before->setEnabled(false);
  settle();
  EXPECT_EQ(focusName(), "code");
  before->setEnabled(true);
  settle();
  EXPECT_EQ(focusName(), "code");
}

TEST_F(KeyboardRulesTest, AKeyboardPlacedElsewhereMeanwhileStaysThere) {
  before->setFocus();
  before->setEnabled(false);
  settle();
  // Which control Tab reaches is left open; the test only needs it to be some control other than
  // the disabled button, and then to keep the focus.
  QTest::keyClick(&window, Qt::Key_Tab);
  QWidget* chosen = QApplication::focusWidget();
  ASSERT_NE(chosen, nullptr);
  ASSERT_NE(chosen, before);
  before->setEnabled(true);
  settle();
  EXPECT_EQ(QApplication::focusWidget(), chosen);
}

// Holds a factory rather than a button, so each run builds its own inside the fixture's window,
// which then owns it.
struct Press {
  const char* name;
  std::function<QAbstractButton*(QWidget*)> make;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

class EnterTest : public KeyboardRulesTest, public ::testing::WithParamInterface<Press> {};

void PrintTo(const Press& press, std::ostream* out) { *out << press.name; }
std::string pressName(const ::testing::TestParamInfo<Press>& press) { return press.param.name; }

TEST_P(EnterTest, PressesTheFocusedButtonOnce) {
  QAbstractButton* button = GetParam().make(&window);
  column->addWidget(button);
  // A layout shows a widget added to a visible window only once events run, and a hidden widget
  // can't have the focus asserted below.
  settle();
  button->setFocus();
  ASSERT_TRUE(button->hasFocus());
  QSignalSpy clicked(button, &QAbstractButton::clicked);
  QTest::keyClick(button, GetParam().key, GetParam().modifiers);
  // Exactly one: zero means the key was ignored, two that it was handled twice, say by the button
  // and by the rules.
  EXPECT_EQ(clicked.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, EnterTest,
    ::testing::Values(
        Press{"PushButtonReturn", [](QWidget* p) { return new QPushButton(QStringLiteral("x"), p); },
              Qt::Key_Return, Qt::NoModifier},
        Press{"PushButtonKeypadEnter",
              [](QWidget* p) { return new QPushButton(QStringLiteral("x"), p); }, Qt::Key_Enter,
              Qt::KeypadModifier},
        Press{"ToolButtonReturn",
              [](QWidget* p) {
                auto* b = new QToolButton(p);
                b->setFocusPolicy(Qt::TabFocus);
                return b;
              },
              Qt::Key_Return, Qt::NoModifier},
        Press{"PaintedButtonKeypadEnter", [](QWidget* p) { return new PaintedButton(p); },
              Qt::Key_Enter, Qt::KeypadModifier},
        // Space as before.
        Press{"PushButtonSpace", [](QWidget* p) { return new QPushButton(QStringLiteral("x"), p); },
              Qt::Key_Space, Qt::NoModifier}),
    pressName);

TEST_F(KeyboardRulesTest, EnterInATextFieldKeepsItsSubmitAndPressesNoButton) {
  auto* field = new QLineEdit(&window);
  column->addWidget(field);
  settle();
  field->setFocus();
  QSignalSpy submitted(field, &QLineEdit::returnPressed);
  QSignalSpy beforePressed(before, &QAbstractButton::clicked);
  QSignalSpy afterPressed(after, &QAbstractButton::clicked);
  QTest::keyClick(field, Qt::Key_Return);
  QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
  // One submit for each of the two keys.
  EXPECT_EQ(submitted.count(), 2);
  EXPECT_EQ(beforePressed.count() + afterPressed.count(), 0);
}

TEST_F(KeyboardRulesTest, EnterWithAModifierPressesNothing) {
  before->setFocus();
  QSignalSpy pressed(before, &QAbstractButton::clicked);
  // Control and Alt block the press, whereas the keypad modifier in EnterTest does not, since
  // keypad Enter carries it by nature.
  QTest::keyClick(before, Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClick(before, Qt::Key_Return, Qt::AltModifier);
  EXPECT_EQ(pressed.count(), 0);
}

}  // namespace
}  // namespace ferrowyn::ui
