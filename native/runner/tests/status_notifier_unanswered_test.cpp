// A tray click while the session bus gives no answers. The program's connections reach a private
// bus through a relay that, while it withholds, passes everything on except the answers to the
// program's own calls (the bus's and the watcher's): the host's click still arrives, but whatever
// the click asks of the bus is never answered. The click must come through within the check's
// own time-out (500 ms; far below D-Bus's default of 25 s), and a click that got no answer
// leaves the question open, so the next click asks again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "native/platform/tests/temp_folder.h"
#include "native/runner/qt_desktop_shell.h"
#include "native/runner/tests/fake_status_notifier_watcher.h"
#include "native/runner/tests/shell_test_support.h"

namespace ferrowyn {
namespace {

using testing::App;
using testing::CountOf;
using testing::ServedWatcher;
using testing::TempFolder;

// Well above the check's 500 ms on a loaded machine, well below the 25 s of D-Bus's default.
constexpr qint64 kClickBoundMs = 5000;

// To a socket; a peer that is gone fails the call (no SIGPIPE).
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int UnixSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); }

sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// Relays the program's connections to the bus, on a thread of its own. From the program to the
// bus every byte passes; from the bus to the program the authentication lines and then whole
// messages pass, except, while withholding, method returns and errors, which are dropped.
class ReplyWithholdingRelay {
 public:
  ReplyWithholdingRelay(std::string listen_path, std::string bus_path)
      : listen_path_(std::move(listen_path)), bus_path_(std::move(bus_path)) {}
  ~ReplyWithholdingRelay() {
    if (thread_.joinable()) {
      const char stop = 0;
      while (::write(stop_[1], &stop, 1) < 0 && errno == EINTR) {
      }
      thread_.join();
    }
    for (int fd : {listener_, stop_[0], stop_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }

  bool Start() {
    listener_ = UnixSocket();
    const sockaddr_un address = AddressOf(listen_path_);
    if (listener_ < 0 || ::pipe2(stop_, O_CLOEXEC) != 0 ||
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0) {
      return false;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
  }
  std::string address() const { return "unix:path=" + listen_path_; }
  void set_withholding(bool withholding) { withholding_ = withholding; }
  int withheld() const { return withheld_; }

 private:
  struct Link {
    int program = -1;
    int bus = -1;
    std::string from_bus;
    bool messages = false;  // past the authentication lines
  };

  static uint32_t Word(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const auto byte = static_cast<uint8_t>(bytes[at + (bytes[0] == 'l' ? 3 - i : i)]);
      value = value << 8 | byte;
    }
    return value;
  }

  // Passes on what is complete in the bus's bytes; false when the program is gone.
  bool PassFromBus(Link& link) {
    std::string& bytes = link.from_bus;
    for (;;) {
      if (!link.messages) {
        if (bytes.empty()) return true;
        // The server's lines (OK, REJECTED, DATA, ERROR, AGREE_UNIX_FD) never start so.
        if (bytes[0] == 'l' || bytes[0] == 'B') {
          link.messages = true;
          continue;
        }
        const size_t end = bytes.find("\r\n");
        if (end == std::string::npos) return true;
        if (!WriteAll(link.program, bytes.data(), end + 2)) return false;
        bytes.erase(0, end + 2);
        continue;
      }
      if (bytes.size() < 16) return true;
      const size_t header = (16 + size_t{Word(bytes, 12)} + 7) / 8 * 8;
      const size_t size = header + Word(bytes, 4);
      if (bytes.size() < size) return true;
      const uint8_t type = static_cast<uint8_t>(bytes[1]);  // 2: method return, 3: error
      if (withholding_ && (type == 2 || type == 3)) {
        ++withheld_;
      } else if (!WriteAll(link.program, bytes.data(), size)) {
        return false;
      }
      bytes.erase(0, size);
    }
  }

  void Run() {
    std::list<Link> links;
    for (;;) {
      std::vector<pollfd> fds{{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
      for (const Link& link : links) {
        fds.push_back({link.program, POLLIN, 0});
        fds.push_back({link.bus, POLLIN, 0});
      }
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[0].revents != 0) break;
      if (fds[1].revents & POLLIN) {
        Link link;
        link.program = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        link.bus = UnixSocket();
        const sockaddr_un bus = AddressOf(bus_path_);
        if (link.program >= 0 && link.bus >= 0 &&
            ::connect(link.bus, reinterpret_cast<const sockaddr*>(&bus), sizeof bus) == 0) {
          links.push_back(std::move(link));
        } else {
          if (link.program >= 0) ::close(link.program);
          if (link.bus >= 0) ::close(link.bus);
        }
      }
      size_t at = 2;
      for (auto it = links.begin(); it != links.end() && at < fds.size(); at += 2) {
        Link& link = *it;
        bool open = true;
        char buffer[65536];
        if (fds[at].revents != 0) {
          const ssize_t n = ::read(link.program, buffer, sizeof buffer);
          open = n > 0 && WriteAll(link.bus, buffer, static_cast<size_t>(n));
        }
        if (open && fds[at + 1].revents != 0) {
          const ssize_t n = ::read(link.bus, buffer, sizeof buffer);
          open = n > 0;
          if (open) {
            link.from_bus.append(buffer, static_cast<size_t>(n));
            open = PassFromBus(link);
          }
        }
        if (open) {
          ++it;
        } else {
          ::close(link.program);
          ::close(link.bus);
          it = links.erase(it);
        }
      }
    }
    for (const Link& link : links) {
      ::close(link.program);
      ::close(link.bus);
    }
  }

  const std::string listen_path_;
  const std::string bus_path_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::atomic<bool> withholding_{false};
  std::atomic<int> withheld_{0};
  std::thread thread_;
};

class UnansweredBusTrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) {
      GTEST_SKIP() << "dbus-daemon is not installed";
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display";
    const std::string bus_path = dir_ / "bus";
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1",
                                  QString::fromStdString("--address=unix:path=" + bus_path)});
    ASSERT_TRUE(daemon_.waitForStarted(5000));
    ASSERT_TRUE(daemon_.waitForReadyRead(10000));
    const QByteArray address = daemon_.readLine().trimmed();
    ASSERT_FALSE(address.isEmpty());
    relay_ = std::make_unique<ReplyWithholdingRelay>(dir_ / "relay", bus_path);
    ASSERT_TRUE(relay_->Start());
    // The application's session bus is the relay, before anything of Qt looks for it.
    setenv("DBUS_SESSION_BUS_ADDRESS", relay_->address().c_str(), 1);
    App();
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    // The watcher, and the host that clicks, reach the bus directly.
    ASSERT_STREQ(watcher_.Serve(address), "");
  }
  void TearDown() override {
    shell_.reset();
    watcher_.Stop();
    if (daemon_.state() != QProcess::NotRunning) {
      daemon_.kill();
      daemon_.waitForFinished(5000);
    }
    relay_.reset();
  }

  // The host's click on the icon; returns how long the window thread took to see it (up to
  // D-Bus's default time-out and more, so that a click that waits for it is measured).
  qint64 Click() {
    QDBusMessage activate = QDBusMessage::createMethodCall(
        watcher_.items().front(), "/StatusNotifierItem", "org.kde.StatusNotifierItem",
        "Activate");
    activate << 0 << 0;
    const size_t before = CountOf(messages_, WindowMessageType::kTrayCallback);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(QDBusConnection(QStringLiteral("watcher")).send(activate));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return CountOf(messages_, WindowMessageType::kTrayCallback) > before; }, 40000));
    return clock.elapsed();
  }
  TrayMouseEvent LastClick() const {
    for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
      if (it->type == WindowMessageType::kTrayCallback) return it->tray_mouse;
    }
    return TrayMouseEvent::kOther;
  }

  TempFolder dir_;
  QProcess daemon_;
  std::unique_ptr<ReplyWithholdingRelay> relay_;
  ServedWatcher watcher_;
  std::unique_ptr<QtDesktopShell> shell_;
  std::vector<WindowMessage> messages_;
};

TEST_F(UnansweredBusTrayTest, AClickIsNotHeldLongerThanTheCheckAndAnUnansweredCheckIsAskedAgain) {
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

  // The first click, while nothing the program asks is answered: it comes through within the
  // check's time-out, as a plain click (nothing said the host is one that reports no
  // double-click).
  // Let the answer to the icon's registration go by first (withheld, Qt would only report it as
  // a D-Bus error later; it changes nothing here).
  QTest::qWait(300);
  relay_->set_withholding(true);
  const qint64 unanswered = Click();
  relay_->set_withholding(false);
  RecordProperty("unanswered_click_ms", static_cast<int>(unanswered));
  EXPECT_LT(unanswered, kClickBoundMs) << "the click waited for the bus for " << unanswered << " ms";
  EXPECT_GT(relay_->withheld(), 0) << "the click asked the bus nothing";
  EXPECT_EQ(LastClick(), TrayMouseEvent::kLeftButtonUp);

  // The next click, with the bus answering again, asks again: the watcher says a host is
  // registered, so the primary activation restores.
  const qint64 answered = Click();
  EXPECT_LT(answered, kClickBoundMs);
  EXPECT_EQ(LastClick(), TrayMouseEvent::kLeftButtonDoubleClick)
      << "the unanswered check was kept";
}

}  // namespace
}  // namespace ferrowyn
