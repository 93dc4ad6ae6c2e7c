/*
 * Runs the desktop shell in a shown window and checks its large and small layouts, its language
 * switch, its reports to the owner and its keyboard focus. Tests describe the shell with Fields,
 * which carry both the shown values and the callbacks, and get it from makeShell. A choice goes
 * out through a callback, while the shown value changes only when setFields brings a new one.
 * Tests that press Tab or move the focus between pages first wait for the window to become active.
 */
#include "ui/shared/shell/windows_desktop_shell.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <optional>

#include "ui/core/localization/app_language.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_secure_store.h"
#include "ui/shared/shell/capture_mode_drop_down.h"
#include "ui/shared/shell/navigation_rail.h"
#include "ui/shared/shell/routing_mode_selector.h"
#include "ui/shared/testing/keyboard_probe.h"

namespace ferrowyn::ui {
namespace {

using testing::FakeSecureStore;
using testing::focusName;
using testing::runTask;

// Holds one shell together with the language it follows and the page it was first given. Each test
// starts with an initialized language and no shell, since makeShell needs the test's own fields
// and size.
class WindowsDesktopShellTest : public ::testing::Test {
 protected:
  void SetUp() override { runTask(language.initialize()); }
  // Members are destroyed only after TearDown, so a shell made by the test still exists during
  // this switch back to Chinese.
  void TearDown() override { runTask(language.select(LanguageChoice::zh)); }

  // The returned reference is valid until the next makeShell call, which replaces the shell, or
  // the end of the test. `page` goes on pointing at the first page, so a test that calls setPage
  // has to use frame.page() from then on.
  WindowsDesktopShell& makeShell(WindowsDesktopShell::Fields fields, QSize size = {1280, 720}) {
    page = new QWidget;
    shell.emplace(language, page, std::move(fields));
    shell->resize(size);
    shell->show();
    return *shell;
  }
  void setLanguage(LanguageChoice choice) { runTask(language.select(choice)); }

  // The declaration order matters: the language uses the store and the shell uses the language,
  // and destruction in reverse order ends the shell first.
  FakeSecureStore store;
  // The language list is fixed, and the tests expect Chinese texts until they select another
  // language.
  AppLanguage language{store, [] { return QStringList{"zh-CN"}; }};
  QWidget* page = nullptr;
  std::optional<WindowsDesktopShell> shell;
};

TEST_F(WindowsDesktopShellTest, TheLargeLayoutNeedsBothNineHundredWideAndFiveFortyHigh) {
  struct Case {
    QSize size;
    bool large;
  };
  // 900 x 540 is the smallest large size, and one pixel less in either direction makes it small.
  // 640 x 900 shows that extra height does not make up for missing width.
  const Case cases[] = {{{900, 540}, true},  {{899, 540}, false}, {{900, 539}, false},
                        {{1280, 720}, true}, {{640, 900}, false}};
  WindowsDesktopShell& frame = makeShell({});
  for (const Case& c : cases) {
    frame.resize(c.size);
    EXPECT_EQ(frame.isLarge(), c.large) << c.size.width() << "x" << c.size.height();
    EXPECT_EQ(frame.rail()->isVisible(), c.large);
    // The page fills what the frame leaves.
    if (c.large) {
      // The page starts after the 208 wide panel and one more pixel: at 900 x 540 it is 691 wide
      // and takes the full height.
      EXPECT_EQ(page->geometry(), QRect(209, 0, c.size.width() - 209, c.size.height()));
    } else {
      EXPECT_EQ(page->geometry().left(), 0);
      EXPECT_EQ(page->geometry().width(), c.size.width());
      // QRect::bottom() is top + height - 1, so a page reaching the lower edge of a 540 high
      // window has bottom 539.
      EXPECT_EQ(page->geometry().bottom(), c.size.height() - 1);
      EXPECT_GT(page->geometry().top(), frame.captureModes()->geometry().bottom());
      EXPECT_GT(page->geometry().top(), frame.routingModes()->geometry().bottom());
    }
    // The mode controls are on screen in both layouts.
    EXPECT_TRUE(frame.captureModes()->isVisible());
    EXPECT_TRUE(frame.routingModes()->isVisible());
  }
}

TEST_F(WindowsDesktopShellTest, ThePanelIsWiderInEnglishAndFollowsTheLanguageAtOnce) {
  WindowsDesktopShell& frame = makeShell({});
  EXPECT_EQ(frame.sidePanelGeometry().width(), 208);
  // Takes the first visible label among the children, so it finds the title only while no other
  // visible label comes before it.
  const auto title = [&] {
    for (QLabel* label : frame.findChildren<QLabel*>())
      if (label->isVisible()) return label->text();
    return QString();
  };
  EXPECT_EQ(title(), QStringLiteral("澜帆 VPN"));

  setLanguage(LanguageChoice::en);
  EXPECT_EQ(frame.sidePanelGeometry().width(), 280);
  // Again one pixel past the panel: 280 + 1. The page has to move along with the wider panel,
  // without a resize of the window.
  EXPECT_EQ(page->geometry().left(), 281);
  EXPECT_EQ(title(), QStringLiteral("Ferrowyn VPN"));
  EXPECT_EQ(frame.rail()->items()[2]->text(), QStringLiteral("Plans"));

  setLanguage(LanguageChoice::zh);
  EXPECT_EQ(frame.sidePanelGeometry().width(), 208);
  EXPECT_EQ(frame.rail()->items()[2]->text(), QStringLiteral("套餐"));
}

TEST_F(WindowsDesktopShellTest, WithoutCallbacksTheControlsShowTheirValuesDisabled) {
  WindowsDesktopShell::Fields fields;
  fields.selectedIndex = 2;
  fields.routingMode = MihomoRoutingMode::global;
  fields.captureMode = WindowsCaptureMode::tun;
  WindowsDesktopShell& frame = makeShell(fields);
  // One size for each layout, since a change of layout must not lose the values or the disabled
  // state.
  for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
    frame.resize(size);
    EXPECT_TRUE(frame.routingModes()->isVisible());
    EXPECT_FALSE(frame.routingModes()->isEnabled());
    EXPECT_TRUE(frame.routingModes()->segment(MihomoRoutingMode::global)->isChecked());
    EXPECT_FALSE(frame.routingModes()->segment(MihomoRoutingMode::smart)->isChecked());
    EXPECT_TRUE(frame.captureModes()->isVisible());
    EXPECT_FALSE(frame.captureModes()->isEnabled());
    EXPECT_EQ(frame.captureModes()->currentText(), QStringLiteral("TUN"));
  }
  // The rail shows, but a click moves nothing.
  frame.resize(1280, 720);
  frame.rail()->items()[0]->click();
  EXPECT_TRUE(frame.rail()->items()[2]->isChecked());
  EXPECT_FALSE(frame.rail()->items()[0]->isChecked());
}

TEST_F(WindowsDesktopShellTest, ChoicesReachTheCallbacksAndTheShownValuesStayTheOwners) {
  std::vector<int> destinations;
  std::vector<MihomoRoutingMode> routing;
  std::vector<WindowsCaptureMode> capture;
  WindowsDesktopShell::Fields fields;
  fields.onNavigate = [&](int index) { destinations.push_back(index); };
  fields.onRoutingModeChanged = [&](MihomoRoutingMode mode) { routing.push_back(mode); };
  fields.onCaptureModeChanged = [&](WindowsCaptureMode mode) { capture.push_back(mode); };
  // Passed as a copy, so the same fields can be edited and handed over again at the end of the
  // test.
  WindowsDesktopShell& frame = makeShell(fields);

  frame.rail()->items()[3]->click();
  EXPECT_EQ(destinations, std::vector<int>{3});
  // The choice was reported, but the owner has not handed over a new index, so the default 0 stays
  // selected.
  EXPECT_TRUE(frame.rail()->items()[0]->isChecked());
  // Assistive technology toggles the item instead of clicking it: one choice all the same.
  QAccessibleInterface* item = QAccessible::queryAccessibleInterface(frame.rail()->items()[1]);
  ASSERT_NE(item, nullptr);
  ASSERT_NE(item->actionInterface(), nullptr);
  // Unlike click(), this action changes the checked state directly, so the item has to turn that
  // change into one report and the rail has to put the selection back.
  item->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(destinations, (std::vector<int>{3, 1}));
  EXPECT_TRUE(frame.rail()->items()[0]->isChecked());
  EXPECT_FALSE(frame.rail()->items()[1]->isChecked());

  // This click is reported, yet the selector still shows smart because the owner did not answer.
  // The next click on smart therefore matches the shown mode and adds nothing, which leaves one
  // entry.
  frame.routingModes()->segment(MihomoRoutingMode::global)->click();
  frame.routingModes()->segment(MihomoRoutingMode::smart)->click();  // already shown: nothing
  EXPECT_EQ(routing, std::vector<MihomoRoutingMode>{MihomoRoutingMode::global});
  EXPECT_TRUE(frame.routingModes()->segment(MihomoRoutingMode::smart)->isChecked());

  // QComboBox emits activated when the user picks an entry; emitting it here reports index 1, TUN,
  // without opening the list. The signal by itself does not move currentIndex, so index 0 below
  // means the handler did not move it either.
  emit frame.captureModes()->activated(1);
  EXPECT_EQ(capture, std::vector<WindowsCaptureMode>{WindowsCaptureMode::tun});
  EXPECT_EQ(frame.captureModes()->currentIndex(), 0);

  // The owner hands the new values: they show.
  fields.selectedIndex = 3;
  fields.routingMode = MihomoRoutingMode::global;
  fields.captureMode = WindowsCaptureMode::tun;
  // Only this call changes what is shown: the rail goes from 0 to 3, the routing from smart to
  // global and the drop-down to TUN.
  frame.setFields(fields);
  EXPECT_TRUE(frame.rail()->items()[3]->isChecked());
  EXPECT_TRUE(frame.routingModes()->segment(MihomoRoutingMode::global)->isChecked());
  EXPECT_EQ(frame.captureModes()->currentText(), QStringLiteral("TUN"));
}

TEST_F(WindowsDesktopShellTest, TunReadsTheSameInBothLanguages) {
  WindowsDesktopShell& frame = makeShell({});
  EXPECT_EQ(frame.captureModes()->itemText(0), QStringLiteral("系统代理"));
  EXPECT_EQ(frame.captureModes()->itemText(1), QStringLiteral("TUN"));
  setLanguage(LanguageChoice::en);
  EXPECT_EQ(frame.captureModes()->itemText(0), QStringLiteral("System proxy"));
  EXPECT_EQ(frame.captureModes()->itemText(1), QStringLiteral("TUN"));
  EXPECT_EQ(frame.routingModes()->segment(MihomoRoutingMode::smart)->text(), QStringLiteral("Smart"));
}

TEST_F(WindowsDesktopShellTest, TheSmallLayoutWrapsTheModeControlsIntoLines) {
  // One pixel short of the large layout, which gives the strip almost its greatest width at this
  // height.
  WindowsDesktopShell& frame = makeShell({}, {899, 540});
  const QRect capture = frame.captureModes()->geometry();
  const QRect routing = frame.routingModes()->geometry();
  // One line, 16 apart.
  EXPECT_EQ(routing.left() - capture.right() - 1, WindowsDesktopShell::kModeSpacing);
  EXPECT_EQ(capture.center().y(), routing.center().y());

  // Too narrow for both: two lines, 8 apart, the page below the second.
  frame.resize(capture.width() + routing.width() + 16 + 8, 540);
  const QRect first = frame.captureModes()->geometry();
  const QRect second = frame.routingModes()->geometry();
  EXPECT_EQ(second.top() - first.bottom() - 1, WindowsDesktopShell::kModeLineSpacing);
  EXPECT_GT(page->geometry().top(), second.bottom());
}

TEST_F(WindowsDesktopShellTest, EveryControlHasAnAccessibleName) {
  WindowsDesktopShell& frame = makeShell({});
  for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
    frame.resize(size);
    int controls = 0;
    for (QWidget* widget : frame.findChildren<QWidget*>()) {
      // The rail's items remain children of the shell in the small layout but are hidden there, so
      // they must not be counted.
      if (!widget->isVisible()) continue;
      if (!qobject_cast<QAbstractButton*>(widget) && !qobject_cast<QComboBox*>(widget)) continue;
      ++controls;
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
      ASSERT_NE(accessible, nullptr);
      EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << widget->metaObject()->className();
    }
    // Four destinations (large only), two segments and the drop-down.
    EXPECT_EQ(controls, frame.isLarge() ? 7 : 3);
  }
}

// Tab follows the controls from top to bottom: the capture-mode drop-down above the routing
// modes, in the side panel and in the strip above the page.
TEST_F(WindowsDesktopShellTest, TabVisitsTheCaptureModesBeforeTheRoutingModes) {
  // A mode control without its callback is disabled, and Tab skips disabled widgets, so the
  // callbacks are needed even though they do nothing.
  WindowsDesktopShell::Fields fields;
  fields.onNavigate = [](int) {};
  fields.onRoutingModeChanged = [](MihomoRoutingMode) {};
  fields.onCaptureModeChanged = [](WindowsCaptureMode) {};
  WindowsDesktopShell& frame = makeShell(fields);
  auto* onPage = new QPushButton(QStringLiteral("page"), page);
  // A child added to a page that is already shown stays hidden until it is shown itself, and a
  // hidden button cannot take the focus.
  onPage->show();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  QWidget* smart = frame.routingModes()->segment(MihomoRoutingMode::smart);
  QWidget* global = frame.routingModes()->segment(MihomoRoutingMode::global);
  for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
    frame.resize(size);
    // Each round starts on the page's button and ends when Tab comes back to it, so the list holds
    // one trip through the frame's controls.
    onPage->setFocus(Qt::TabFocusReason);
    QList<QWidget*> visited;
    // The limit of 20 ends the loop if the focus never returns to the page's button.
    for (int i = 0; i < 20 && QApplication::focusWidget() != nullptr; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      if (QApplication::focusWidget() == onPage) break;
      visited.push_back(QApplication::focusWidget());
    }
    const qsizetype capture = visited.indexOf(frame.captureModes());
    // indexOf gives -1 for a control that was not visited. Without this stop, a smart segment
    // visited first would match -1 + 1 = 0 in the next check.
    ASSERT_GE(capture, 0) << size.width();
    EXPECT_EQ(visited.indexOf(smart), capture + 1) << size.width();
    EXPECT_EQ(visited.indexOf(global), capture + 2) << size.width();
  }
}

// A page of buttons named after the page, as the account page's rows or a page's Back.
template <typename Page>
Page* pageOfButtons(const QString& name, int count) {
  auto* page = new Page;
  auto* column = new QVBoxLayout(page);
  for (int i = 0; i < count; ++i) {
    auto* button = new QPushButton(QStringLiteral("%1 %2").arg(name).arg(i), page);
    // The object name equals the text, for example "row 1", so the test can look a button up by
    // name on whichever page is current.
    button->setObjectName(button->text());
    column->addWidget(button);
  }
  return page;
}

TEST_F(WindowsDesktopShellTest,
       APageLeftWithTheKeyboardHandsItToTheNextAndBackToTheRowThatOpenedIt) {
  WindowsDesktopShell::Fields fields;
  fields.onNavigate = [](int) {};
  WindowsDesktopShell& frame = makeShell(fields);
  // Pages of two kinds: a list of rows (made anew each time it is shown) and a page it opens.
  frame.setPage(pageOfButtons<QFrame>(QStringLiteral("row"), 3));
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  frame.page()->findChild<QPushButton*>(QStringLiteral("row 1"))->setFocus(Qt::TabFocusReason);

  frame.setPage(pageOfButtons<QWidget>(QStringLiteral("opened"), 2));
  // The focus was inside the page that left, so it goes to the first button of the new one.
  EXPECT_EQ(focusName(), "opened 0");
  // A new list with new buttons: the focus cannot return to the old widget, so the matching row
  // has to be found on this page.
  frame.setPage(pageOfButtons<QFrame>(QStringLiteral("row"), 3));
  ASSERT_EQ(focusName(), "row 1");
  // The earlier list had a "row 1" too, so the name alone does not prove that the focused button
  // belongs to the current page.
  EXPECT_TRUE(frame.page()->isAncestorOf(QApplication::focusWidget()));

  // Switched from the rail, the keyboard stays on the rail.
  QWidget* railItem = QApplication::focusWidget();
  // Ends on the last visible item of the rail.
  for (QAbstractButton* item : frame.rail()->findChildren<QAbstractButton*>()) {
    if (item->isVisible()) railItem = item;
  }
  railItem->setFocus(Qt::TabFocusReason);
  frame.setPage(pageOfButtons<QWidget>(QStringLiteral("opened"), 2));
  // The focus was outside the page when it was replaced, so setPage must leave it where it is.
  EXPECT_EQ(QApplication::focusWidget(), railItem) << focusName();
}

}  // namespace
}  // namespace ferrowyn::ui
