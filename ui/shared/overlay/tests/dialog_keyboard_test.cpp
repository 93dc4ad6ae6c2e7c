// Where the keyboard goes around a dialog, and what behind it can be pressed.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "ui/core/testing/event_loop.h"
#include "ui/shared/keyboard/busy_control.h"
#include "ui/shared/keyboard/keyboard_mark.h"
#include "ui/shared/keyboard/keyboard_owner.h"
#include "ui/shared/overlay/alert_dialog.h"
#include "ui/shared/overlay/show_dialog.h"
#include "ui/shared/testing/keyboard_probe.h"
#include "ui/shared/theme/app_theme.h"

namespace ferrowyn::ui {
namespace {

using testing::focusName;
using testing::pressKey;
using testing::releaseKey;
using testing::tapKey;

using testing::runTask;

// Drawn by hand with a disabled look of its own, as the account rows are.
class FadingRow final : public QWidget {
 public:
  using QWidget::QWidget;
  QSize sizeHint() const override { return {200, 40}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), drawsEnabled(*this) ? Qt::darkGreen : Qt::lightGray);
  }
};

class DialogKeyboardTest : public ::testing::Test {
 public:
  DialogKeyboardTest() {
    installKeyboardOwner();
    window.resize(800, 600);
    page = new QWidget(&window);
    page->setGeometry(window.rect());
    column = new QVBoxLayout(page);
    back = addButton(QStringLiteral("back"), page);
    list = new QWidget(page);
    listColumn = new QVBoxLayout(list);
    column->addWidget(list);
    column->addStretch(1);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  QPushButton* addButton(const QString& name, QWidget* parent) {
    auto* button = new QPushButton(name, parent);
    button->setObjectName(name);
    styleButton(*button, ButtonVariant::filled);
    parent->layout()->addWidget(button);
    return button;
  }

  QList<QPushButton*> buildRows(const QStringList& names, bool enabled) {
    QList<QPushButton*> rows;
    for (const QString& name : names) {
      QPushButton* row = addButton(name, list);
      row->setEnabled(enabled);
      rows.append(row);
    }
    return rows;
  }

  static void settle() { testing::settleEvents(); }

  QCoro::Task<std::optional<bool>> confirm(QPushButton** yes = nullptr) {
    auto* dialog = new AlertDialog(QStringLiteral("移除设备"), QStringLiteral("正文"));
    dialog->addButton(QStringLiteral("取消"), ButtonVariant::text, false);
    QPushButton* confirmButton = dialog->addButton(QStringLiteral("确认移除"), ButtonVariant::filled, true);
    if (yes != nullptr) *yes = confirmButton;
    return showDialog<bool>(page, dialog);
  }

  QWidget window;
  QWidget* page = nullptr;
  QVBoxLayout* column = nullptr;
  QPushButton* back = nullptr;
  QWidget* list = nullptr;
  QVBoxLayout* listColumn = nullptr;
};

TEST_F(DialogKeyboardTest, EscapeGivesTheKeyboardBackToTheOpener) {
  QList<QPushButton*> rows = buildRows({QStringLiteral("a"), QStringLiteral("b")}, true);
  settle();
  rows.at(1)->setFocus();
  auto answer = confirm();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(runTask(std::move(answer)), std::nullopt);
  settle();
  EXPECT_EQ(focusName(), "b");
}

// Checking for an update: the button is busy when the offer opens and ready again before it
// is answered; the keyboard stays in the dialog meanwhile and then goes back to the button.
TEST_F(DialogKeyboardTest, ADialogOpenedWhileItsOpenerIsBusyGivesTheKeyboardBackToIt) {
  QPushButton* check = buildRows({QStringLiteral("check")}, true).front();
  settle();
  check->setFocus();
  setBusy(check, true);
  auto answer = confirm();
  setBusy(check, false);
  settle();
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  EXPECT_TRUE(OverlayLayer::find(page)->topDialog()->isAncestorOf(focused));
  tapKey(Qt::Key_Escape);
  EXPECT_EQ(runTask(std::move(answer)), std::nullopt);
  settle();
  EXPECT_EQ(focusName(), "check");
}

// Enter on a dialog's button answers it; the key's release lands on the control the keyboard
// goes back to, which must not act on it (the orb connects on a release).
TEST_F(DialogKeyboardTest, EnterThatAnswersADialogPressesNothingBehindIt) {
  QPushButton* opener = buildRows({QStringLiteral("opener")}, true).front();
  QSignalSpy openerPressed(opener, &QAbstractButton::clicked);
  settle();
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    opener->setFocus();
    auto answer = confirm();
    ASSERT_TRUE(OverlayLayer::find(page)->topDialog()->isAncestorOf(QApplication::focusWidget()));
    pressKey(key);
    ASSERT_EQ(focusName(), "opener");  // answered inside the press
    releaseKey(key);
    EXPECT_EQ(runTask(std::move(answer)), std::optional<bool>(false));
  }
  // Space answers on its release, which its press saw.
  opener->setFocus();
  auto answer = confirm();
  tapKey(Qt::Key_Space);
  EXPECT_EQ(runTask(std::move(answer)), std::optional<bool>(false));
  EXPECT_EQ(focusName(), "opener");
  EXPECT_EQ(openerPressed.count(), 0);
}

// Confirming a removal: the rows are busy while it runs, then the list comes back without the
// removed row; the keyboard goes to the row now in its place, not to the page's first button.
TEST_F(DialogKeyboardTest, AConfirmedRemovalGivesTheKeyboardToTheRebuiltListsNeighbour) {
  QList<QPushButton*> rows =
      buildRows({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, true);
  settle();
  rows.at(1)->setFocus();
  QPushButton* yes = nullptr;
  auto answer = confirm(&yes);
  tapKey(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), yes);
  tapKey(Qt::Key_Return);
  EXPECT_EQ(runTask(std::move(answer)), std::optional<bool>(true));
  EXPECT_EQ(focusName(), "b");
  for (QPushButton* row : rows) setBusy(row, true);
  settle();
  EXPECT_EQ(focusName(), "b");
  {
    KeyboardKeptThrough kept(list);
    for (QPushButton* row : rows) {
      row->hide();
      row->deleteLater();
    }
    buildRows({QStringLiteral("a2"), QStringLiteral("c2")}, true);
  }
  settle();
  EXPECT_EQ(focusName(), "c2");
}

// The list is made again behind the dialog (a reload finished meanwhile): its answer gives the
// keyboard to the row now in the opener's place.
TEST_F(DialogKeyboardTest, AnOpenerRebuiltWhileTheDialogIsOpenLeavesTheKeyboardToItsSuccessor) {
  QList<QPushButton*> rows =
      buildRows({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, true);
  settle();
  rows.at(2)->setFocus();
  auto answer = confirm();
  for (QPushButton* row : rows) delete row;
  buildRows({QStringLiteral("a2"), QStringLiteral("b2"), QStringLiteral("c2")}, true);
  settle();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(runTask(std::move(answer)), std::nullopt);
  settle();
  EXPECT_EQ(focusName(), "c2");
}

TEST_F(DialogKeyboardTest, NothingBehindAnOpenDialogCanBePressedNotEvenByAssistiveTechnology) {
  QPushButton* signOut = buildRows({QStringLiteral("sign out")}, true).front();
  QPushButton* busy = buildRows({QStringLiteral("busy")}, false).front();
  settle();
  QSignalSpy pressed(signOut, &QAbstractButton::clicked);
  const auto press = [&] {
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(signOut);
    ASSERT_NE(button, nullptr);
    if (QAccessibleActionInterface* actions = button->actionInterface()) {
      actions->doAction(QAccessibleActionInterface::pressAction());
    }
    QTest::qWait(150);  // a press through the interface clicks after a short delay
  };

  auto answer = confirm();
  press();
  QTest::mouseClick(signOut, Qt::LeftButton);
  EXPECT_EQ(pressed.count(), 0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(runTask(std::move(answer)), std::nullopt);

  press();
  EXPECT_EQ(pressed.count(), 1);
  // What was disabled before the dialog is still.
  EXPECT_FALSE(busy->isEnabled());
  EXPECT_TRUE(back->isEnabled());
}

TEST_F(DialogKeyboardTest, ThePageBehindLooksAsItDidBeforeTheDialog) {
  QPushButton* renew = buildRows({QStringLiteral("renew")}, true).front();
  renew->setMinimumHeight(54);  // a size the page sets after styling
  buildRows({QStringLiteral("busy")}, false);
  auto* label = new QLabel(QStringLiteral("已订阅"), list);
  listColumn->addWidget(label);
  listColumn->addWidget(new FadingRow(list));
  settle();
  const QRect renewPlace = renew->geometry();
  const QImage before = page->grab().toImage();

  auto answer = confirm();
  settle();
  EXPECT_FALSE(renew->isEnabled());
  EXPECT_EQ(renew->geometry(), renewPlace);
  EXPECT_EQ(page->grab().toImage(), before);

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(runTask(std::move(answer)), std::nullopt);
  settle();
  EXPECT_EQ(page->grab().toImage(), before);
}

}  // namespace
}  // namespace ferrowyn::ui
