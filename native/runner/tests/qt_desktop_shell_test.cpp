/*
 * Drives a real QtDesktopShell and checks what it tells its owner, mostly through one recorded
 * list of window messages. A fresh shell is built for each test; its handler stores a message
 * first, then lets the test's own answer decide or falls back to the default handling. Some
 * messages arrive inside the call that causes them, while posted ones, timer ticks and requests
 * from outside need the event loop to turn, so those tests wait with qWaitFor or processEvents.
 * Requests from outside come from a small probe program or from a window handle found by title,
 * both using the shell's session folder.
 */
#include "native/runner/qt_desktop_shell.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "native/platform/tests/temp_folder.h"
#include "native/runner/message_box.h"
#include "native/runner/tests/shell_test_support.h"
#include "native/runner/window_finder.h"

namespace ferrowyn {
namespace {

using testing::App;
using testing::CountOf;
using testing::TempFolder;

// A shell with its own session folder that records every message and, unless told otherwise,
// leaves each to the default handling.
class ShellTest : public ::testing::Test {
 protected:
  ShellTest() {
    // The application object has to exist before the shell, because Qt cannot create widgets
    // without one.
    App();
    options_.session_folder = dir_ / "session";
    options_.suspend_source = &suspend_;
    shell_ = std::make_unique<QtDesktopShell>(options_);
    shell_->SetMessageHandler([this](const WindowMessage& message) -> WindowMessageResult {
      // Stored before anyone answers, so the counts include messages that a test handles itself.
      messages_.push_back(message);
      if (answer_) {
        if (auto result = answer_(message)) return *result;
      }
      return shell_->DefaultHandling(message);
    });
  }

  bool Create(const std::string& title = "Ferrowyn VPN") {
    return shell_->CreateTopLevelWindow(title, 10, 10, 640, 560);
  }

  // Runs the probe in another process and waits for its exit code (the event loop keeps
  // running meanwhile, so this process can answer).
  int Probe(const std::string& title, const std::string& command = "") {
    // Returns -1 if the probe did not start, -2 if it did not finish in 10 seconds, and otherwise
    // its own exit code: the tests expect 0 for a window found and 1 for none. On the -2 path the
    // QProcess destructor kills the probe.
    QProcess probe;
    QStringList arguments{QString::fromStdString(options_.session_folder),
                          QString::fromStdString(title)};
    if (!command.empty()) arguments << QString::fromStdString(command);
    probe.start(FERROWYN_WINDOW_PROBE, arguments);
    if (!probe.waitForStarted(5000)) return -1;
    if (!QTest::qWaitFor([&] { return probe.state() == QProcess::NotRunning; }, 10000)) return -2;
    return probe.exitCode();
  }

  TempFolder dir_;
  // The shell is given a pointer to this source, so it is declared before shell_ and destroyed
  // after it. The same order keeps the session folder in place until the shell is gone.
  ManualSuspendSource suspend_;
  QtDesktopShellOptions options_;
  std::unique_ptr<QtDesktopShell> shell_;
  std::vector<WindowMessage> messages_;
  // Read only by the handler that the session test installs: 1 lets the session end, 0 objects.
  WindowMessageResult answer_query_ = 1;
  // Empty by default. An answer of nullopt passes the message on to the default handling, and any
  // value, 0 included, replaces it.
  std::function<std::optional<WindowMessageResult>(const WindowMessage&)> answer_;
};

TEST_F(ShellTest, CreatesAHiddenWindowWithTitleAndGeometry) {
  ASSERT_TRUE(Create());
  QWidget* window = shell_->window_widget();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(shell_->IsVisible());
  EXPECT_EQ(window->windowTitle(), "Ferrowyn VPN");
  EXPECT_EQ(window->size(), QSize(640, 560));
  EXPECT_EQ(shell_->ClientArea().size(), QSize(640, 560));
  shell_->ShowNormal();
  EXPECT_TRUE(shell_->IsVisible());
}

// The minimum is what the window asks the window manager for; a size it is given below that
// (a tile, a bare X server) is the size its content is laid out at, and it stays.
TEST_F(ShellTest, TheMinimumIsAHintAndTheContentFollowsTheSizeTheWindowGets) {
  const QSize minimum(kMinimumWindowWidth, kMinimumWindowHeight);
  ASSERT_TRUE(Create());
  QWidget* window = shell_->window_widget();
  EXPECT_EQ(window->minimumSize(), minimum);
  QWidget child;
  shell_->SetChildContent(&child);
  shell_->ShowNormal();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  const QSize tile(422, 500);
  // QWidget::resize would raise the size to the minimum, so the request goes to the native window
  // below it, as a window manager's would.
  window->windowHandle()->resize(tile);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == tile; }, 2000));
  QTest::qWait(50);
  // Looked at again after a pause, so that a late jump back to the minimum would be noticed.
  EXPECT_EQ(window->size(), tile);
  EXPECT_EQ(child.geometry(), QRect(QPoint(0, 0), tile));
  EXPECT_EQ(shell_->ClientArea().size(), tile);
  // Destroyed while the child still lives, so the shell lets go of the stack widget before it goes
  // out of scope.
  shell_->DestroyWindow();
}

// Activation gives the keyboard back to whichever widget of the window had it, inside the
// content or beside it (the dialog layer), and to the content only when none had it.
TEST_F(ShellTest, ActivationGivesTheFocusBackToTheWidgetThatHadIt) {
  ASSERT_TRUE(Create());
  QWidget* window = shell_->window_widget();
  QWidget content;
  content.setFocusPolicy(Qt::StrongFocus);
  auto* field = new QLineEdit(&content);
  auto* other = new QLineEdit(&content);
  other->move(0, 40);
  shell_->SetChildContent(&content);
  // A child of the window and not of the content, so a search limited to the content would miss
  // it.
  auto* beside = new QPushButton(QStringLiteral("OK"), window);  // a dialog over the content
  beside->setFocusPolicy(Qt::StrongFocus);
  beside->move(0, 100);
  beside->show();
  shell_->ShowNormal();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));

  for (QWidget* had : {static_cast<QWidget*>(field), static_cast<QWidget*>(beside)}) {
    had->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), had);
    // Takes the activation away as if another window had got it. The wait for a null focus widget
    // matters: without it, the last check could pass on a focus that was never lost.
    QApplication::setActiveWindow(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() == nullptr; }, 2000));
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() != nullptr; }, 2000));
    EXPECT_EQ(QApplication::focusWidget(), had);
  }
  // A widget that was hidden meanwhile cannot take it back: the content does.
  other->setFocus();
  QApplication::setActiveWindow(nullptr);
  other->hide();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() != nullptr; }, 2000));
  // Either the content itself or a widget inside it may end up with the keyboard; only the hidden
  // field is ruled out.
  EXPECT_TRUE(QApplication::focusWidget() == &content ||
              content.isAncestorOf(QApplication::focusWidget()));
  shell_->DestroyWindow();
}

TEST_F(ShellTest, TimerTicksCarryTheirIdUntilStopped) {
  EXPECT_FALSE(shell_->StartTimer(20, 100));  // no window yet
  ASSERT_TRUE(Create());
  ASSERT_TRUE(shell_->StartTimer(20, 100));
  // Two ticks show that the timer repeats and does not fire just once.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return CountOf(messages_, WindowMessageType::kTimer) >= 2; }, 5000));
  for (const WindowMessage& message : messages_) {
    if (message.type == WindowMessageType::kTimer) {
      EXPECT_EQ(message.timer_id, 20u);
    }
  }
  shell_->StopTimer(20);
  const size_t ticks = CountOf(messages_, WindowMessageType::kTimer);
  // Three periods of 100 ms, long enough for a timer that was still running to show up.
  QTest::qWait(300);
  EXPECT_EQ(CountOf(messages_, WindowMessageType::kTimer), ticks);
}

TEST_F(ShellTest, CloseIsTheHandlersChoiceAndTheDefaultDestroys) {
  ASSERT_TRUE(Create());
  shell_->ShowNormal();
  bool hide_on_close = true;
  answer_ = [&](const WindowMessage& message) -> std::optional<WindowMessageResult> {
    if (message.type == WindowMessageType::kClose && hide_on_close) {
      shell_->Hide();
      // A value here keeps the default handling away, which would have destroyed the window.
      return 0;
    }
    return std::nullopt;
  };
  // close() delivers its event before it returns, so the count can be read without turning the
  // event loop.
  shell_->window_widget()->close();
  EXPECT_EQ(CountOf(messages_, WindowMessageType::kClose), 1u);
  EXPECT_TRUE(shell_->HasWindow());
  EXPECT_FALSE(shell_->IsVisible());

  hide_on_close = false;
  QWidget child;
  shell_->SetChildContent(&child);
  shell_->window_widget()->close();
  EXPECT_FALSE(shell_->HasWindow());
  ASSERT_EQ(CountOf(messages_, WindowMessageType::kDestroy), 1u);
  // The destroy message comes last, so a handler may treat it as the end of this window.
  EXPECT_EQ(messages_.back().type, WindowMessageType::kDestroy);
  EXPECT_EQ(child.parentWidget(), nullptr);  // handed back, not deleted with the window
}

TEST_F(ShellTest, ChildContentFillsTheClientArea) {
  ASSERT_TRUE(Create());
  QWidget child;
  shell_->SetChildContent(&child);
  EXPECT_EQ(child.parentWidget(), shell_->window_widget());
  EXPECT_EQ(child.geometry(), shell_->ClientArea());
  shell_->ShowNormal();  // a hidden window hears of its size only when shown
  shell_->window_widget()->resize(800, 600);
  // At least one and not exactly one, because showing the window may report a size as well.
  EXPECT_GE(CountOf(messages_, WindowMessageType::kSize), 1u);
  EXPECT_EQ(child.geometry(), QRect(0, 0, 800, 600));
  shell_->DestroyWindow();
}

TEST_F(ShellTest, PostedMessagesArriveLaterAndNotAfterTheWindowIsGone) {
  ASSERT_TRUE(Create());
  shell_->PostWindowMessage(WindowMessage::Of(WindowMessageType::kExitRequest));
  // Nothing may arrive inside the posting call itself, so a handler can post without being entered
  // again.
  EXPECT_EQ(CountOf(messages_, WindowMessageType::kExitRequest), 0u);
  QCoreApplication::processEvents();
  EXPECT_EQ(CountOf(messages_, WindowMessageType::kExitRequest), 1u);

  // The message is still queued when the window goes, and has to be dropped even though the shell
  // object lives on.
  shell_->PostWindowMessage(WindowMessage::Of(WindowMessageType::kClose));
  shell_->DestroyWindow();
  QCoreApplication::processEvents();
  EXPECT_EQ(CountOf(messages_, WindowMessageType::kClose), 0u);
}

TEST_F(ShellTest, AnotherProcessFindsRestoresAndAsksTheWindowToExit) {
  EXPECT_EQ(Probe("Ferrowyn VPN"), 1);  // no window yet
  ASSERT_TRUE(Create());
  ASSERT_TRUE(shell_->command_socket_listening());
  EXPECT_EQ(Probe("Some Other Title"), 1);
  EXPECT_EQ(Probe("Ferrowyn VPN"), 0);

  // Looking the window up did not show it; only the restore command does.
  EXPECT_FALSE(shell_->IsVisible());
  EXPECT_EQ(Probe("Ferrowyn VPN", "restore"), 0);
  EXPECT_TRUE(shell_->IsVisible());

  EXPECT_EQ(Probe("Ferrowyn VPN", "exit"), 0);
  // The probe's exit code says that the request was taken. The message reaches the handler through
  // the event loop, so it may come a little later.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return CountOf(messages_, WindowMessageType::kExitRequest) == 1; }, 5000));

  shell_->DestroyWindow();
  EXPECT_EQ(Probe("Ferrowyn VPN"), 1);
}

TEST_F(ShellTest, AnExitRequestIsTakenWhileTheWindowsThreadIsBusy) {
  ASSERT_TRUE(Create());
  auto window = FindWindowByTitle("Ferrowyn VPN", options_.session_folder);
  ASSERT_TRUE(window);
  // This thread does not run its event loop meanwhile, like a window busy for seconds.
  EXPECT_TRUE(window->RequestExit());
  EXPECT_EQ(CountOf(messages_, WindowMessageType::kExitRequest), 0u);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return CountOf(messages_, WindowMessageType::kExitRequest) == 1; }, 5000));
}

TEST_F(ShellTest, AStaleSocketFromAGoneWindowIsTakenOver) {
  {
    // Built from the same options and title as the fixture's shell, so both windows want the same
    // command socket.
    QtDesktopShell first(options_);
    ASSERT_TRUE(first.CreateTopLevelWindow("Ferrowyn VPN", 0, 0, 100, 100));
    EXPECT_TRUE(first.command_socket_listening());
    // A second live window of the same title cannot take the socket.
    ASSERT_TRUE(Create());
    // Losing the socket does not stop the window from being created; it just cannot be reached by
    // other processes.
    EXPECT_FALSE(shell_->command_socket_listening());
    shell_->DestroyWindow();
  }
  // The first shell is gone now, so the same shell object creates a window again and this time
  // gets the socket.
  ASSERT_TRUE(Create());
  EXPECT_TRUE(shell_->command_socket_listening());
  EXPECT_EQ(Probe("Ferrowyn VPN"), 0);
}

TEST_F(ShellTest, TerminationSignalIsTheExitRequest) {
  ASSERT_TRUE(Create());
  // The signal goes to the test program itself. Unless the shell had taken it over, its default
  // action would end the whole run here.
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return CountOf(messages_, WindowMessageType::kExitRequest) == 1; }, 5000));
}

// What the session manager's "die" does: the application is told to quit. The filter, installed
// before the shell's, runs after it and keeps the test's application alive.
class SwallowQuit : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Quit; }
};

TEST_F(ShellTest, TheQueryOnlyAsksAndTheSessionEndsWhenTheApplicationIsToldToQuit) {
  SwallowQuit swallow;
  QCoreApplication::instance()->installEventFilter(&swallow);
  // Qt asks the filter installed last first, so the shell has to be rebuilt after swallow is in
  // place. The explicit reset removes the old shell before the new one is made; assignment alone
  // would have both alive for a moment.
  shell_.reset();
  shell_ = std::make_unique<QtDesktopShell>(options_);
  // The new shell has no handler yet. This one never calls the default handling or answer_, so the
  // messages are recorded without further effect.
  shell_->SetMessageHandler([this](const WindowMessage& message) -> WindowMessageResult {
    messages_.push_back(message);
    return message.type == WindowMessageType::kQueryEndSession ? answer_query_ : 0;
  });
  ASSERT_TRUE(Create());

  answer_query_ = 0;
  EXPECT_FALSE(shell_->QuerySessionEnd());
  answer_query_ = 1;
  EXPECT_TRUE(shell_->QuerySessionEnd());
  // Another program may still cancel the logout: nothing ends yet.
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(CountOf(messages_, WindowMessageType::kQueryEndSession), 2u);

  QEvent quit(QEvent::Quit);
  // sendEvent delivers at once, so the message is already recorded on the next line.
  QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
  ASSERT_EQ(messages_.size(), 3u);
  EXPECT_EQ(messages_[2].type, WindowMessageType::kEndSession);
  EXPECT_TRUE(messages_[2].session_ending);
  QCoreApplication::instance()->removeEventFilter(&swallow);
}

TEST_F(ShellTest, SuspendNoticesArriveAsPowerMessages) {
  ASSERT_TRUE(Create());
  suspend_.Announce(PowerEvent::kSuspend);
  suspend_.Announce(PowerEvent::kResume);
  // Exactly two: creating a window that stays hidden records no message of its own.
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0].type, WindowMessageType::kPowerBroadcast);
  EXPECT_EQ(messages_[0].power_event, PowerEvent::kSuspend);
  EXPECT_EQ(messages_[1].power_event, PowerEvent::kResume);
}

TEST_F(ShellTest, WithoutATrayHostTheIconIsRefused) {
  ASSERT_TRUE(Create());
  // A tray host on the display would make the refusals below meaningless, so the test stops if
  // there is one.
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  EXPECT_FALSE(shell_->AddTrayIcon("Ferrowyn - 未连接"));
  EXPECT_FALSE(shell_->ModifyTrayIcon("Ferrowyn - 未连接"));
  EXPECT_FALSE(shell_->tray_icon_visible());
}

TEST_F(ShellTest, MenuHookAndMessageBoxHookStandInForTheScreen) {
  ASSERT_TRUE(Create());
  std::vector<TrayMenuItem> shown;
  shell_->SetPopupMenuHookForTesting([&](const std::vector<TrayMenuItem>& items) {
    shown = items;
    // The hook's value comes back as the chosen item, as if the user had clicked the entry with id
    // 103, and no popup opens that would wait for input.
    return std::optional<uint32_t>(103);
  });
  const std::vector<TrayMenuItem> items = {{101, "打开澜帆", true, false},
                                           {104, "连接", false, false},
                                           {0, "", true, true},
                                           {103, "退出", true, false}};
  EXPECT_EQ(shell_->TrackPopupMenu(items), 103u);
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_FALSE(shown[1].enabled);

  std::vector<std::string> boxes;
  SetMessageBoxHookForTesting(
      [&](const std::string& text, const std::string& caption, MessageBoxIcon icon) {
        boxes.push_back(caption + "|" + text + "|" + (icon == MessageBoxIcon::kError ? "e" : "?"));
      });
  ShowMessageBox("Unable to start network recovery. Please restart Ferrowyn.", "Ferrowyn VPN",
                 MessageBoxIcon::kError);
  // The hook refers to the local list, so it has to be removed before the list goes out of scope,
  // or a later message box would write to a dead object.
  SetMessageBoxHookForTesting(nullptr);
  EXPECT_EQ(boxes,
            (std::vector<std::string>{
                "Ferrowyn VPN|Unable to start network recovery. Please restart Ferrowyn.|e"}));

  shell_->SetDarkTitleBar(true);
  EXPECT_EQ(shell_->dark_title_bar(), true);
}

}  // namespace
}  // namespace ferrowyn
