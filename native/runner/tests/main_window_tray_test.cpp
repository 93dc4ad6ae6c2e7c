// The main window on the Qt desktop shell on a real X server: with a tray host (trayer) closing
// hides to the tray, a second start's "restore" brings the hidden window back and the tray
// menu's exit ends the program; without a host closing ends it.
#include <gtest/gtest.h>

#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <thread>

#include "native/engine/tests/vpn_runtime_test_support.h"
#include "native/platform/tests/temp_folder.h"
#include "native/runner/main_window.h"
#include "native/runner/qt_desktop_shell.h"
#include "native/runner/runner_names.h"
#include "native/runner/tests/shell_test_support.h"
#include "native/runner/window_finder.h"

namespace ferrowyn {
namespace {

using testing::TempFolder;
using testing_support::VpnRuntimeFixture;

constexpr int kWaitMs = 10000;

class MainWindowOnXTest : public VpnRuntimeFixture {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display";
    if (QStandardPaths::findExecutable("trayer").isEmpty()) GTEST_SKIP() << "trayer is missing";
    testing::App();
  }
  void TearDown() override {
    window_.reset();
    shell_.reset();
    if (tray_host_.state() != QProcess::NotRunning) {
      tray_host_.kill();
      tray_host_.waitForFinished(5000);
    }
  }

  bool StartTrayHost() {
    tray_host_.start("trayer", {"--edge", "top", "--align", "right", "--SetDockType", "true",
                                "--widthtype", "pixel", "--width", "200"});
    return tray_host_.waitForStarted(5000) &&
           QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, kWaitMs);
  }

  void CreateWindow() {
    QtDesktopShellOptions options;
    options.session_folder = dir_ / "session";
    shell_ = std::make_unique<QtDesktopShell>(options);
    window_ =
        std::make_unique<MainWindow>(*shell_, store_, UiProject(FERROWYN_TEST_UI_DATA), [this] {
          Make();
          return std::move(runtime_);
        });
    ASSERT_TRUE(window_->Create(kMainWindowTitle, 10, 10, 800, 450));
    window_->SetQuitOnClose(true);
    // Shown once the UI application has drawn its first frame.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell_->IsVisible(); }, kWaitMs));
  }

  void CloseByTheUser() { shell_->window_widget()->close(); }

  TempFolder dir_;
  QProcess tray_host_;
  std::unique_ptr<QtDesktopShell> shell_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(MainWindowOnXTest, WithATrayHostCloseHidesAndTheMenusExitEndsTheProgram) {
  ASSERT_TRUE(StartTrayHost());
  CreateWindow();
  ASSERT_TRUE(window_->tray_icon_added());
  EXPECT_TRUE(shell_->tray_icon_visible());
  EXPECT_EQ(shell_->tray_tooltip(), "Ferrowyn - 未连接");

  CloseByTheUser();
  QTest::qWait(50);
  EXPECT_TRUE(shell_->HasWindow());
  EXPECT_FALSE(shell_->IsVisible());
  EXPECT_NE(window_->view_controller(), nullptr);

  // A second start restores the hidden window through its command socket.
  bool restored = false;
  std::thread second_start([&] {
    auto found = FindWindowByTitle(kMainWindowTitle, dir_ / "session");
    restored = found && found->RestoreAndRaise();
  });
  const bool shown = QTest::qWaitFor([&] { return shell_->IsVisible(); }, kWaitMs);
  second_start.join();
  EXPECT_TRUE(restored);
  EXPECT_TRUE(shown);

  // The real menu: the last entry is "退出". A tray host that has just started may take the
  // pointer from a popup, which closes it at once; open it again until it can be driven.
  bool driven = false;
  for (int attempt = 0; attempt < 20 && !driven; ++attempt) {
    QTimer::singleShot(100, [&] {
      QWidget* popup = QApplication::activePopupWidget();
      if (popup == nullptr) return;
      auto* menu = qobject_cast<QMenu*>(popup);
      if (menu == nullptr || menu->actions().size() != 5) return;
      driven = true;
      EXPECT_EQ(menu->actions()[0]->text(), "打开澜帆");
      EXPECT_EQ(menu->actions()[1]->text(), "连接");
      EXPECT_EQ(menu->actions()[2]->text(), "断开连接");
      EXPECT_TRUE(menu->actions()[3]->isSeparator());
      EXPECT_EQ(menu->actions()[4]->text(), "退出");
      menu->setActiveAction(menu->actions()[4]);
      QTest::keyClick(menu, Qt::Key_Return);
    });
    shell_->PostWindowMessage(WindowMessage::Tray(TrayMouseEvent::kRightButtonUp));
    QTest::qWait(400);
  }
  ASSERT_TRUE(driven) << "the menu never stayed open";
  EXPECT_TRUE(window_->quitting());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shell_->HasWindow(); }, kWaitMs));
  EXPECT_FALSE(shell_->tray_icon_visible());  // gone at once with the window
  EXPECT_EQ(window_->runtime(), nullptr);
}

TEST_F(MainWindowOnXTest, WithoutATrayHostCloseEndsTheProgram) {
  // A host ended by an earlier test is gone only once the display has noticed.
  ASSERT_TRUE(QTest::qWaitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, kWaitMs));
  CreateWindow();
  EXPECT_FALSE(window_->tray_icon_added());
  CloseByTheUser();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shell_->HasWindow(); }, kWaitMs));
  EXPECT_EQ(window_->runtime(), nullptr);
}

}  // namespace
}  // namespace ferrowyn
