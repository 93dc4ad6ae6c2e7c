// The tray on a real X server: a tray host (trayer) accepts the icon, its menu returns the
// chosen entry, and a restarted host is announced. Without a host the icon is refused.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include "native/platform/tests/temp_folder.h"
#include "native/runner/qt_desktop_shell.h"
#include "native/runner/tests/shell_test_support.h"

namespace ferrowyn {
namespace {

using testing::App;
using testing::CountOf;
using testing::TempFolder;

// A tray host of its own, ended with the test.
class TrayHost {
 public:
  bool Start() {
    process_.start("trayer", {"--edge", "top", "--align", "right", "--SetDockType", "true",
                              "--widthtype", "pixel", "--width", "200"});
    return process_.waitForStarted(5000) &&
           QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000);
  }
  void Stop() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  ~TrayHost() {
    if (process_.state() != QProcess::NotRunning) Stop();
  }

 private:
  QProcess process_;
};

class TrayHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display";
    if (QStandardPaths::findExecutable("trayer").isEmpty()) GTEST_SKIP() << "trayer is missing";
    App();
    QtDesktopShellOptions options;
    options.session_folder = dir_ / "session";
    shell_ = std::make_unique<QtDesktopShell>(options);
    shell_->SetMessageHandler([this](const WindowMessage& message) {
      messages_.push_back(message);
      return shell_->DefaultHandling(message);
    });
    ASSERT_TRUE(shell_->CreateTopLevelWindow("Ferrowyn VPN", 10, 10, 640, 360));
  }

  // The shell hears of a new host from the platform's notice, an event-loop turn after the
  // host has taken the tray; until then it refuses the icon without asking the display.
  bool AddOnceTheShellKnowsTheHost(const std::string& tooltip) {
    return QTest::qWaitFor([&] { return shell_->AddTrayIcon(tooltip); }, 5000);
  }

  TempFolder dir_;
  std::unique_ptr<QtDesktopShell> shell_;
  std::vector<WindowMessage> messages_;
};

TEST_F(TrayHostTest, WithoutAHostTheIconIsRefused) {
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  EXPECT_FALSE(shell_->AddTrayIcon("Ferrowyn - 未连接"));
  EXPECT_FALSE(shell_->tray_icon_visible());
}

TEST_F(TrayHostTest, AHostAcceptsTheIconAndItsTooltip) {
  TrayHost host;
  ASSERT_TRUE(host.Start());
  ASSERT_TRUE(AddOnceTheShellKnowsTheHost("Ferrowyn - 未连接"));
  EXPECT_TRUE(shell_->tray_icon_visible());
  EXPECT_EQ(shell_->tray_tooltip(), "Ferrowyn - 未连接");
  EXPECT_TRUE(shell_->ModifyTrayIcon("Ferrowyn - 已连接"));
  EXPECT_EQ(shell_->tray_tooltip(), "Ferrowyn - 已连接");
  EXPECT_TRUE(shell_->ModifyTrayIcon(std::string(200, 'x')));
  EXPECT_EQ(shell_->tray_tooltip(), std::string(127, 'x'));

  // Hidden to the tray the program goes on; the window can come back.
  shell_->ShowNormal();
  shell_->Hide();
  EXPECT_TRUE(shell_->HasWindow());
  EXPECT_FALSE(shell_->IsVisible());
  shell_->RestoreAndRaise();
  EXPECT_TRUE(shell_->IsVisible());

  shell_->RemoveTrayIcon();
  EXPECT_FALSE(shell_->tray_icon_visible());
  EXPECT_FALSE(shell_->ModifyTrayIcon("Ferrowyn - 未连接"));
}

TEST_F(TrayHostTest, TheMenuReturnsTheChosenEnabledEntry) {
  TrayHost host;
  ASSERT_TRUE(host.Start());
  ASSERT_TRUE(AddOnceTheShellKnowsTheHost("Ferrowyn - 未连接"));
  const std::vector<TrayMenuItem> items = {{101, "打开澜帆", true, false},
                                           {104, "连接", false, false},
                                           {102, "断开连接", true, false},
                                           {0, "", true, true},
                                           {103, "退出", true, false}};
  // A tray host that has just started may still take the pointer from a popup, which closes it
  // at once; open it again until it stays open long enough to be driven.
  auto choose = [&](const std::vector<Qt::Key>& keys) -> std::optional<std::optional<uint32_t>> {
    for (int attempt = 0; attempt < 20; ++attempt) {
      bool driven = false;
      QTimer::singleShot(100, [&] {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr) return;
        driven = true;
        for (Qt::Key key : keys) QTest::keyClick(popup, key);
      });
      std::optional<uint32_t> chosen = shell_->TrackPopupMenu(items);
      if (driven) return chosen;
      QTest::qWait(150);  // let the timer of the closed attempt pass
    }
    return std::nullopt;
  };
  // Down twice from nothing selected: the first entry, then past the greyed one.
  auto chosen = choose({Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
  ASSERT_TRUE(chosen.has_value()) << "the menu never stayed open";
  EXPECT_EQ(*chosen, 102u);
  auto dismissed = choose({Qt::Key_Escape});
  ASSERT_TRUE(dismissed.has_value()) << "the menu never stayed open";
  EXPECT_EQ(*dismissed, std::nullopt);
}

TEST_F(TrayHostTest, ARestartedHostIsAnnounced) {
  TrayHost host;
  ASSERT_TRUE(host.Start());
  ASSERT_TRUE(AddOnceTheShellKnowsTheHost("Ferrowyn - 未连接"));
  QTest::qWait(500);
  messages_.clear();
  host.Stop();
  ASSERT_TRUE(QTest::qWaitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
  ASSERT_TRUE(host.Start());
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return CountOf(messages_, WindowMessageType::kTrayHostRestart) == 1; }, 5000));
}

}  // namespace
}  // namespace ferrowyn
