// The keyboard's one owner: which control a key acts on, held keys, busy controls, Tab from
// nowhere and a place the keyboard only passes through.
#include "ui/shared/keyboard/keyboard_owner.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

#include "ui/shared/keyboard/busy_control.h"
#include "ui/shared/keyboard/keyboard_mark.h"
#include "ui/shared/testing/keyboard_probe.h"

namespace ferrowyn::ui {
namespace {

using testing::focusName;
using testing::holdKey;
using testing::pressKey;
using testing::releaseKey;
using testing::tapKey;

// A button drawn by the program itself, as the rail's items and the account rows are.
class PaintedButton final : public QAbstractButton {
 public:
  explicit PaintedButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {}
  QSize sizeHint() const override { return {80, 30}; }
};

// Acts when its key is released, as the connect orb does.
class ReleaseActor final : public QWidget {
 public:
  explicit ReleaseActor(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("actor"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(40, 40);
  }
  int acted = 0;

 protected:
  void keyPressEvent(QKeyEvent* event) override { event->accept(); }
  void keyReleaseEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Space) ++acted;
  }
};

class KeyboardOwnerTest : public ::testing::Test {
 public:
  KeyboardOwnerTest() {
    installKeyboardOwner();
    window.resize(400, 500);
    column = new QVBoxLayout(&window);
    before = addButton("before");
    page = new QWidget(&window);
    page->setObjectName(QStringLiteral("page"));
    pageColumn = new QVBoxLayout(page);
    column->addWidget(page);
    first = addButton("first", page);
    last = addButton("last", page);
    after = addButton("after");
    markKeyboardScope(page, KeyboardScope::page);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  QPushButton* addButton(const char* name, QWidget* parent = nullptr) {
    auto* button = new QPushButton(QString::fromLatin1(name), parent != nullptr ? parent : &window);
    button->setObjectName(QString::fromLatin1(name));
    (parent == page && pageColumn != nullptr ? pageColumn : column)->addWidget(button);
    return button;
  }

  static void settle() { testing::settleEvents(); }

  QWidget window;
  QVBoxLayout* column = nullptr;
  QPushButton* before = nullptr;
  QWidget* page = nullptr;
  QVBoxLayout* pageColumn = nullptr;
  QPushButton* first = nullptr;
  QPushButton* last = nullptr;
  QPushButton* after = nullptr;
};

struct Press {
  const char* name;
  std::function<QAbstractButton*(QWidget*)> make;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

class EnterTest : public KeyboardOwnerTest, public ::testing::WithParamInterface<Press> {};

void PrintTo(const Press& press, std::ostream* out) { *out << press.name; }
std::string pressName(const ::testing::TestParamInfo<Press>& press) { return press.param.name; }

TEST_P(EnterTest, PressesTheFocusedButtonOnce) {
  QAbstractButton* button = GetParam().make(&window);
  column->addWidget(button);
  settle();
  button->setFocus();
  ASSERT_TRUE(button->hasFocus());
  QSignalSpy clicked(button, &QAbstractButton::clicked);
  tapKey(GetParam().key, GetParam().modifiers);
  EXPECT_EQ(clicked.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, EnterTest,
    ::testing::Values(Press{"PushButtonReturn",
                            [](QWidget* p) { return new QPushButton(QStringLiteral("x"), p); },
                            Qt::Key_Return, Qt::NoModifier},
                      Press{"PushButtonKeypadEnter",
                            [](QWidget* p) { return new QPushButton(QStringLiteral("x"), p); },
                            Qt::Key_Enter, Qt::KeypadModifier},
                      Press{"ToolButtonReturn",
                            [](QWidget* p) {
                              auto* b = new QToolButton(p);
                              b->setFocusPolicy(Qt::TabFocus);
                              return b;
                            },
                            Qt::Key_Return, Qt::NoModifier},
                      Press{"PaintedButtonKeypadEnter",
                            [](QWidget* p) { return new PaintedButton(p); }, Qt::Key_Enter,
                            Qt::KeypadModifier},
                      // Space as before.
                      Press{"PushButtonSpace",
                            [](QWidget* p) { return new QPushButton(QStringLiteral("x"), p); },
                            Qt::Key_Space, Qt::NoModifier}),
    pressName);

TEST_F(KeyboardOwnerTest, EnterInATextFieldKeepsItsSubmitAndPressesNoButton) {
  auto* field = new QLineEdit(&window);
  column->addWidget(field);
  settle();
  field->setFocus();
  QSignalSpy submitted(field, &QLineEdit::returnPressed);
  QSignalSpy beforePressed(before, &QAbstractButton::clicked);
  QSignalSpy afterPressed(after, &QAbstractButton::clicked);
  tapKey(Qt::Key_Return);
  tapKey(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(submitted.count(), 2);
  EXPECT_EQ(beforePressed.count() + afterPressed.count(), 0);
}

TEST_F(KeyboardOwnerTest, EnterWithAModifierPressesNothing) {
  before->setFocus();
  QSignalSpy pressed(before, &QAbstractButton::clicked);
  tapKey(Qt::Key_Return, Qt::ControlModifier);
  tapKey(Qt::Key_Return, Qt::AltModifier);
  EXPECT_EQ(pressed.count(), 0);
}

TEST_F(KeyboardOwnerTest, AReleaseWhosePressWentElsewhereActsOnNothing) {
  // Enter on a button that hands the keyboard to a control acting on release, as a dialog's
  // answer gives it back to the orb.
  auto* actor = new ReleaseActor(&window);
  column->addWidget(actor);
  QObject::connect(before, &QAbstractButton::clicked, actor, [actor] { actor->setFocus(); });
  settle();
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
    before->setFocus();
    tapKey(key);
    ASSERT_EQ(focusName(), "actor");
    EXPECT_EQ(actor->acted, 0) << "key " << key;
  }
  // A release never pressed at all does nothing either; a whole press and release acts.
  releaseKey(Qt::Key_Return);
  EXPECT_EQ(actor->acted, 0);
  tapKey(Qt::Key_Return);
  EXPECT_EQ(actor->acted, 1);
}

TEST_F(KeyboardOwnerTest, AHeldKeyPressesAndSubmitsOnce) {
  auto* field = new QLineEdit(&window);
  field->setObjectName(QStringLiteral("field"));
  column->addWidget(field);
  settle();
  QSignalSpy submitted(field, &QLineEdit::returnPressed);
  QSignalSpy pressed(before, &QAbstractButton::clicked);
  for (const bool marked : {true, false}) {
    field->setFocus();
    holdKey(Qt::Key_Return, 20, marked);
    before->setFocus();
    holdKey(Qt::Key_Return, 20, marked);
    holdKey(Qt::Key_Space, 20, marked);
  }
  EXPECT_EQ(submitted.count(), 2);
  EXPECT_EQ(pressed.count(), 4);

  // Repeats as the X server sends them, a release and a press at one instant, unmarked; a
  // control acting on the release (the orb) acts once too.
  auto* actor = new ReleaseActor(&window);
  column->addWidget(actor);
  settle();
  field->setFocus();
  testing::holdKeyAsTheXServerRepeats(Qt::Key_Return, 20);
  before->setFocus();
  testing::holdKeyAsTheXServerRepeats(Qt::Key_Return, 20);
  testing::holdKeyAsTheXServerRepeats(Qt::Key_Space, 20);
  actor->setFocus();
  testing::holdKeyAsTheXServerRepeats(Qt::Key_Return, 20);
  EXPECT_EQ(submitted.count(), 3);
  EXPECT_EQ(pressed.count(), 6);
  EXPECT_EQ(actor->acted, 1);
  // Typing keeps its repeats.
  field->clear();
  field->setFocus();
  holdKey(Qt::Key_Space, 3, true);
  EXPECT_EQ(field->text(), QStringLiteral("    "));
}

TEST_F(KeyboardOwnerTest, ABusyControlKeepsTheKeyboardIgnoresPressesAndSaysItIsBusy) {
  QSignalSpy pressed(first, &QAbstractButton::clicked);
  first->setFocus();
  setBusy(first, true);
  settle();
  EXPECT_EQ(focusName(), "first");
  tapKey(Qt::Key_Space);
  tapKey(Qt::Key_Return);
  QTest::mouseClick(first, Qt::LeftButton);
  QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(first);
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(reader->state().busy);
  EXPECT_TRUE(reader->state().disabled);
  EXPECT_FALSE(
      reader->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  reader->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QTest::qWait(150);  // a press action clicks after its animation
  EXPECT_EQ(pressed.count(), 0);

  setBusy(first, false);
  EXPECT_FALSE(reader->state().busy);
  EXPECT_FALSE(reader->state().disabled);
  EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("first"));
  tapKey(Qt::Key_Return);
  EXPECT_EQ(pressed.count(), 1);
  // Tab still leaves a busy control.
  setBusy(first, true);
  tapKey(Qt::Key_Tab);
  EXPECT_EQ(focusName(), "last");
}

TEST_F(KeyboardOwnerTest, TabFromNowhereStartsAtTheFirstControlOfWhatIsOnTop) {
  // The page's last control sits below a tall filler in a scroll area, out of view.
  auto* area = new QScrollArea(page);
  area->setWidgetResizable(true);
  area->setFixedHeight(120);
  auto* content = new QWidget;
  auto* rows = new QVBoxLayout(content);
  rows->addSpacing(600);
  auto* deep = new QPushButton(QStringLiteral("deep"), content);
  deep->setObjectName(QStringLiteral("deep"));
  rows->addWidget(deep);
  area->setWidget(content);
  pageColumn->addWidget(area);
  area->show();
  settle();
  ASSERT_EQ(area->verticalScrollBar()->value(), 0);

  // Tab and Shift+Tab from nowhere: the page's first and last control, not the window's.
  tapKey(Qt::Key_Tab);
  EXPECT_EQ(focusName(), "first");
  QApplication::focusWidget()->clearFocus();
  tapKey(Qt::Key_Backtab);
  EXPECT_EQ(focusName(), "deep");
  EXPECT_GT(area->verticalScrollBar()->value(), 0);

  // A dialog on top is where Tab starts.
  auto* dialog = new QWidget(&window);
  markKeyboardScope(dialog, KeyboardScope::dialog);
  auto* answer = new QPushButton(QStringLiteral("answer"), dialog);
  answer->setObjectName(QStringLiteral("answer"));
  dialog->setGeometry(0, 0, 200, 100);
  dialog->show();
  settle();
  QApplication::focusWidget()->clearFocus();
  tapKey(Qt::Key_Tab);
  EXPECT_EQ(focusName(), "answer");
}

TEST_F(KeyboardOwnerTest, APlaceTheKeyboardPassesThroughGivesItBackAndNeverPullsItIn) {
  // A snack bar with a button over the page.
  auto* bar = new QWidget(&window);
  markKeyboardScope(bar, KeyboardScope::passing);
  auto* action = new QPushButton(QStringLiteral("action"), bar);
  action->setObjectName(QStringLiteral("action"));
  bar->setGeometry(0, 400, 200, 50);
  bar->show();
  settle();
  last->setFocus();
  action->setFocus();
  keyboardLeaves(bar);
  bar->hide();
  EXPECT_EQ(focusName(), "last");
  // Shown again with a button, it leaves the keyboard where it is.
  bar->show();
  settle();
  EXPECT_EQ(focusName(), "last");

  // Come from nowhere, it goes to the first control of the page on top.
  action->setFocus();
  action->clearFocus();
  action->setFocus();
  keyboardLeaves(bar);
  bar->hide();
  EXPECT_EQ(focusName(), "first");
}

TEST_F(KeyboardOwnerTest, ADestroyedControlsMarkGivesTheKeyboardToItsNearestNeighbour) {
  auto* middle = addButton("middle", page);
  pageColumn->insertWidget(1, middle);
  settle();
  const KeyboardMark mark = KeyboardMark::of(last);
  delete last;
  last = nullptr;
  mark.restore();
  // The nearest of its kind under the same page, not a button outside it.
  EXPECT_EQ(focusName(), "middle");
}

}  // namespace
}  // namespace ferrowyn::ui
