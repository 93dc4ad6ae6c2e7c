// Runs on the offscreen platform with the screens of screens.json: one that holds the window's
// minimum, one shorter than it, one shorter than it only at its display scale, one smaller than
// the minimum's floor and one with an empty area.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "native/runner/qt_desktop_shell.h"
#include "native/runner/shell_window.h"
#include "native/runner/tests/shell_test_support.h"

namespace ferrowyn {
namespace {

QScreen* ScreenNamed(const QString& name) {
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->name() == name) return screen;
  }
  return nullptr;
}

// The minimum never makes the window larger than the screen it is on, with its frame, and it
// follows the window to another screen.
TEST(ShellScreenBound, TheMinimumNeverOutgrowsTheScreenTheWindowIsOn) {
  testing::App();
  QScreen* tall = ScreenNamed(QStringLiteral("tall"));
  QScreen* short_screen = ScreenNamed(QStringLiteral("short"));
  ASSERT_NE(tall, nullptr) << "the test needs the screens of its configuration";
  ASSERT_NE(short_screen, nullptr);
  ASSERT_LT(short_screen->availableGeometry().height(), kMinimumWindowHeight);
  const QSize minimum(kMinimumWindowWidth, kMinimumWindowHeight);

  QtDesktopShell shell;
  const QPoint on_short = short_screen->geometry().topLeft() + QPoint(10, 10);
  ASSERT_TRUE(shell.CreateTopLevelWindow("Ferrowyn VPN", on_short.x(), on_short.y(), 640, 600));
  QWidget* window = shell.window_widget();
  shell.ShowNormal();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  EXPECT_EQ(window->screen(), short_screen);
  EXPECT_EQ(window->minimumWidth(), kMinimumWindowWidth);
  const int frame_height = window->frameGeometry().height() - window->height();
  const int room = short_screen->availableGeometry().height() - frame_height;
  window->resize(640, room);  // what maximising to the work area asks for
  EXPECT_EQ(window->height(), room);
  EXPECT_LE(window->minimumHeight(), room);

  // On the tall screen it asks for the whole minimum again; back on the short one, less.
  window->windowHandle()->setScreen(tall);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->screen() == tall; }, 2000));
  EXPECT_EQ(window->minimumSize(), minimum);
  window->windowHandle()->setScreen(short_screen);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->screen() == short_screen; }, 2000));
  EXPECT_LE(window->minimumHeight(), room);

  // A 1920 x 720 panel at 150 %: 480 logical pixels high.
  QScreen* scaled = ScreenNamed(QStringLiteral("scaled"));
  ASSERT_NE(scaled, nullptr);
  window->windowHandle()->setScreen(scaled);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->screen() == scaled; }, 2000));
  EXPECT_DOUBLE_EQ(window->devicePixelRatioF(), 1.5);
  EXPECT_LE(window->minimumHeight() + frame_height, scaled->availableGeometry().height());
  EXPECT_LT(window->minimumHeight(), kMinimumWindowHeight);
  shell.DestroyWindow();
}

// On a screen smaller than the floor, or one that reports an empty work area (as one being
// unplugged may), the window keeps the floor as its minimum, and asks for the whole minimum
// again on a screen that holds it.
TEST(ShellScreenBound, TheWindowKeepsItsMinimumFloorOnAScreenWithoutRoom) {
  testing::App();
  QScreen* tall = ScreenNamed(QStringLiteral("tall"));
  ASSERT_NE(tall, nullptr) << "the test needs the screens of its configuration";
  QtDesktopShell shell;
  const QPoint on_tall = tall->geometry().topLeft() + QPoint(10, 10);
  ASSERT_TRUE(shell.CreateTopLevelWindow("Ferrowyn VPN", on_tall.x(), on_tall.y(), 640, 600));
  QWidget* window = shell.window_widget();
  shell.ShowNormal();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

  for (const char* name : {"tiny", "empty"}) {
    SCOPED_TRACE(name);
    QScreen* small_screen = ScreenNamed(QString::fromLatin1(name));
    ASSERT_NE(small_screen, nullptr);
    ASSERT_LT(small_screen->availableGeometry().width(), kMinimumSizeFloor.width());
    ASSERT_LT(small_screen->availableGeometry().height(), kMinimumSizeFloor.height());
    window->windowHandle()->setScreen(small_screen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->screen() == small_screen; }, 2000));
    EXPECT_EQ(window->minimumSize(), kMinimumSizeFloor);

    window->windowHandle()->setScreen(tall);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->screen() == tall; }, 2000));
    EXPECT_EQ(window->minimumSize(), QSize(kMinimumWindowWidth, kMinimumWindowHeight));
  }
  shell.DestroyWindow();
}

// Cut down to the room a screen leaves, but never to nothing: an empty or negative room (a work
// area reported empty while its screen goes away, a frame larger than what is left) keeps the
// floor, and a wanted minimum below the floor is kept as it is.
TEST(ShellScreenBound, TheMinimumKeepsItsFloorWhereTheScreenLeavesNoRoom) {
  const QSize wanted(kMinimumWindowWidth, kMinimumWindowHeight);
  struct Case {
    const char* what;
    QSize wanted;
    QSize room;
    QSize minimum;
  } const cases[] = {
      {"room for all of it", wanted, QSize(1280, 800), wanted},
      {"a short screen", wanted, QSize(1366, 400), QSize(kMinimumWindowWidth, 400)},
      {"a narrow screen", wanted, QSize(300, 800),
       QSize(kMinimumSizeFloor.width(), kMinimumWindowHeight)},
      {"an empty work area", wanted, QSize(0, 0), kMinimumSizeFloor},
      {"a frame larger than the area", wanted, QSize(-16, -40), kMinimumSizeFloor},
      {"a small wanted minimum", QSize(200, 100), QSize(0, 0), QSize(200, 100)},
  };
  ASSERT_LE(kMinimumSizeFloor.width(), kMinimumWindowWidth);
  ASSERT_LE(kMinimumSizeFloor.height(), kMinimumWindowHeight);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MinimumWithinRoom(c.wanted, c.room), c.minimum);
  }
}

}  // namespace
}  // namespace ferrowyn
