// The tray on a StatusNotifierItem host: a private session bus with a watcher that says a host
// is registered, so Qt puts the icon on the bus. Such a host reports a click only as the item's
// Activate, never as a double-click; that activation must restore the window.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "native/platform/tests/temp_folder.h"
#include "native/runner/qt_desktop_shell.h"
#include "native/runner/tests/fake_status_notifier_watcher.h"
#include "native/runner/tests/shell_test_support.h"

namespace ferrowyn {
namespace {

using testing::App;
using testing::ServedWatcher;
using testing::TempFolder;

class StatusNotifierTrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) {
      GTEST_SKIP() << "dbus-daemon is not installed";
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display";
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1",
                                  QString::fromStdString("--address=unix:dir=" + dir_.path())});
    ASSERT_TRUE(daemon_.waitForStarted(5000));
    ASSERT_TRUE(daemon_.waitForReadyRead(10000));
    const QByteArray address = daemon_.readLine().trimmed();
    ASSERT_FALSE(address.isEmpty());
    // The application's session bus is this one, before anything of Qt looks for it.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);
    App();
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    ASSERT_STREQ(watcher_.Serve(address), "");
  }
  void TearDown() override {
    shell_.reset();
    watcher_.Stop();
    if (daemon_.state() != QProcess::NotRunning) {
      daemon_.kill();
      daemon_.waitForFinished(5000);
    }
  }

  TempFolder dir_;
  QProcess daemon_;
  ServedWatcher watcher_;
  std::unique_ptr<QtDesktopShell> shell_;
  std::vector<WindowMessage> messages_;
};

TEST_F(StatusNotifierTrayTest, TheHostsPrimaryActivationRestoresTheWindow) {
  QtDesktopShellOptions options;
  options.session_folder = dir_ / "session";
  shell_ = std::make_unique<QtDesktopShell>(options);
  shell_->SetMessageHandler([this](const WindowMessage& message) {
    messages_.push_back(message);
    return shell_->DefaultHandling(message);
  });
  ASSERT_TRUE(shell_->CreateTopLevelWindow("Ferrowyn VPN", 10, 10, 640, 360));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shell_->AddTrayIcon("Ferrowyn - 未连接"); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher_.items().isEmpty(); }, 5000))
      << "the icon never came to the watcher";

  // What the host sends for a click on the icon. The item answers on this thread: no waiting
  // for the reply here.
  QDBusMessage activate = QDBusMessage::createMethodCall(
      watcher_.items().front(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate");
  activate << 0 << 0;
  QDBusPendingCall reply = QDBusConnection::sessionBus().asyncCall(activate);
  ASSERT_TRUE(QTest::qWaitFor([&] { return reply.isFinished(); }, 5000));
  ASSERT_FALSE(reply.isError()) << reply.error().message().toStdString();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const WindowMessage& message : messages_) {
          if (message.type == WindowMessageType::kTrayCallback) return true;
        }
        return false;
      },
      5000));
  std::vector<TrayMouseEvent> clicks;
  for (const WindowMessage& message : messages_) {
    if (message.type == WindowMessageType::kTrayCallback) clicks.push_back(message.tray_mouse);
  }
  EXPECT_EQ(clicks, std::vector<TrayMouseEvent>{TrayMouseEvent::kLeftButtonDoubleClick});
}

}  // namespace
}  // namespace ferrowyn
