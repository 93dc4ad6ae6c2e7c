/*
 * Checks the sleep notices over a dbus-daemon started for each test, on which a fake login manager
 * answers Inhibit and sends PrepareForSleep. The fake, the source and an impostor sit on
 * connections of their own, so the bus can tell the senders apart. Calls to the fake and notices
 * to the source are handled while the test's event loop runs, which is why the tests wait with
 * qWaitFor instead of sleeping. The handler notes each event together with whether the lock was
 * held at that moment, and the pipe behind each lock shows when it was let go.
 */
#include "native/runner/logind_suspend_source_linux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <memory>
#include <vector>

#include "native/platform/linux/scoped_fd.h"
#include "native/platform/tests/temp_folder.h"

namespace ferrowyn {
namespace {

using testing::TempFolder;

constexpr char kPath[] = "/org/freedesktop/login1";
constexpr char kInterface[] = "org.freedesktop.login1.Manager";

// Made on first use and left alive until the process ends. QCoreApplication keeps references to
// argc and argv, so these have to be static as well.
QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "logind_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

// The argument is true just before the machine sleeps and false after it has woken.
QDBusMessage PrepareForSleep(bool start) {
  QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, "PrepareForSleep");
  signal << start;
  return signal;
}

// logind's Manager as far as the source uses it: every inhibitor is a pipe whose read end stays
// here, so the test sees when the source lets go of the write end.
class FakeLogind : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  struct Call {
    QString what, who, why, mode;
  };

  // When set, Inhibit still records the call but makes no pipe, so indices into calls and into the
  // pipes no longer match.
  bool refuse = false;
  std::vector<Call> calls;

  // Whether every holder of the write end of inhibitor `index` has closed it.
  bool Released(size_t index) const {
    // Nothing is ever written to the pipe. While a write end is open, poll returns 0 at once and
    // the lock counts as held; when the last one closes, poll reports the hang-up and read returns
    // 0 for end of file.
    pollfd entry{read_ends_.at(index).get(), POLLIN, 0};
    if (::poll(&entry, 1, 0) != 1) return false;
    char byte;
    return ::read(entry.fd, &byte, 1) == 0;
  }

 public Q_SLOTS:
  QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                  const QString& mode) {
    calls.push_back({what, who, why, mode});
    if (refuse) {
      sendErrorReply(QDBusError::AccessDenied, "not for you");
      return {};
    }
    int fds[2];
    // Close-on-exec keeps a child process from inheriting the write end, which would hold the pipe
    // open after the source has let go.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return {};
    read_ends_.emplace_back(fds[0]);
    // Closed on return. If this copy stayed open, Released could not become true whatever the
    // source did.
    ScopedFd write_end(fds[1]);
    return QDBusUnixFileDescriptor(write_end.get());  // takes its own copy
  }

 private:
  std::vector<ScopedFd> read_ends_;
};

// A private bus of its own and connections to it.
class LogindSuspendSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) {
      GTEST_SKIP() << "dbus-daemon is not installed; the sleep notices need a bus to test";
    }
    // The daemon chooses a socket name inside the test's folder and prints the resulting address
    // as a line on standard output, which is read below.
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1",
                                  QString::fromStdString("--address=unix:dir=" + dir_.path())});
    ASSERT_TRUE(daemon_.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return daemon_.canReadLine(); }, 10000));
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    ASSERT_FALSE(address_.isEmpty());
  }

  void TearDown() override {
    // The source goes while its connection is still there, then the connections, then the daemon.
    // After a skipped SetUp the daemon was never started, hence the check of its state.
    source_.reset();
    for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    if (daemon_.state() != QProcess::NotRunning) {
      daemon_.kill();
      daemon_.waitForFinished(5000);
    }
  }

  QDBusConnection Connect() {
    // Qt returns the existing connection when a name is used again, so each call needs a new name
    // to get a connection of its own.
    static int counter = 0;
    const QString name = QString("logind-test-%1").arg(++counter);
    names_.push_back(name);
    QDBusConnection connection = QDBusConnection::connectToBus(address_, name);
    EXPECT_TRUE(connection.isConnected()) << connection.lastError().message().toStdString();
    return connection;
  }

  // Puts the fake on the bus under logind's name.
  QDBusConnection StartLogind() {
    QDBusConnection connection = Connect();
    // The object comes before the name, so that whoever sees the name on the bus also finds the
    // object.
    EXPECT_TRUE(connection.registerObject(kPath, &logind_, QDBusConnection::ExportAllSlots));
    EXPECT_TRUE(connection.registerService("org.freedesktop.login1"));
    return connection;
  }

  void StartSource() {
    source_ = std::make_unique<LogindSuspendSource>(Connect());
    source_->SetHandler([this](PowerEvent event) {
      events_.push_back(event);
      // Asked inside the handler, since the lock may be gone as soon as the handler returns.
      held_during_handler_.push_back(source_->holds_inhibitor());
    });
  }

  bool WaitForEvents(size_t count) {
    return QTest::qWaitFor([&] { return events_.size() >= count; }, 10000);
  }

  TempFolder dir_;
  QProcess daemon_;
  QString address_;
  std::vector<QString> names_;
  FakeLogind logind_;
  std::unique_ptr<LogindSuspendSource> source_;
  std::vector<PowerEvent> events_;
  std::vector<bool> held_during_handler_;
};

TEST_F(LogindSuspendSourceTest, HoldsTheLockUntilTheHandlerHasRunAndTakesANewOneOnWaking) {
  QDBusConnection logind = StartLogind();
  StartSource();
  ASSERT_TRUE(QTest::qWaitFor([&] { return source_->holds_inhibitor(); }, 10000));
  EXPECT_EQ(source_->state(), LogindSuspendSource::State::kAvailable);
  ASSERT_EQ(logind_.calls.size(), 1u);
  EXPECT_EQ(logind_.calls[0].what, "sleep");
  EXPECT_EQ(logind_.calls[0].who, "Ferrowyn");
  EXPECT_EQ(logind_.calls[0].why, "Disconnect before sleep");
  EXPECT_EQ(logind_.calls[0].mode, "delay");
  EXPECT_FALSE(logind_.Released(0));

  ASSERT_TRUE(logind.send(PrepareForSleep(true)));
  ASSERT_TRUE(WaitForEvents(1));
  EXPECT_EQ(events_, std::vector<PowerEvent>{PowerEvent::kSuspend});
  EXPECT_EQ(held_during_handler_, std::vector<bool>{true});
  // Checked without another wait: the lock has to go right after the handler, because a delay lock
  // holds up the sleep until it is closed.
  EXPECT_TRUE(logind_.Released(0));
  EXPECT_FALSE(source_->holds_inhibitor());

  ASSERT_TRUE(logind.send(PrepareForSleep(false)));
  ASSERT_TRUE(WaitForEvents(2));
  EXPECT_EQ(events_, (std::vector<PowerEvent>{PowerEvent::kSuspend, PowerEvent::kResume}));
  // The new lock arrives with the reply to a second Inhibit call, so it can come later than the
  // event.
  ASSERT_TRUE(QTest::qWaitFor([&] { return source_->holds_inhibitor(); }, 10000));
  ASSERT_EQ(logind_.calls.size(), 2u);
  EXPECT_FALSE(logind_.Released(1));
}

TEST_F(LogindSuspendSourceTest, IgnoresTheSignalFromAnyoneButLogind) {
  QDBusConnection logind = StartLogind();
  QDBusConnection impostor = Connect();
  StartSource();
  ASSERT_TRUE(QTest::qWaitFor([&] { return source_->holds_inhibitor(); }, 10000));

  ASSERT_TRUE(impostor.send(PrepareForSleep(true)));
  // A round trip to the bus puts the impostor's signal on its way before logind's.
  QDBusMessage ping = QDBusMessage::createMethodCall(
      "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId");
  ASSERT_EQ(impostor.call(ping, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
  // Serves as the end marker. Had the impostor's signal been accepted, events_ would start with
  // kSuspend instead of holding kResume alone.
  ASSERT_TRUE(logind.send(PrepareForSleep(false)));
  ASSERT_TRUE(WaitForEvents(1));
  QCoreApplication::processEvents();
  EXPECT_EQ(events_, std::vector<PowerEvent>{PowerEvent::kResume});
  EXPECT_FALSE(logind_.Released(0));
}

TEST_F(LogindSuspendSourceTest, WithoutLogindIsUnavailableAndSilent) {
  StartSource();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return source_->state() != LogindSuspendSource::State::kStarting; }, 10000));
  EXPECT_EQ(source_->state(), LogindSuspendSource::State::kUnavailable);
  EXPECT_FALSE(source_->unavailable_reason().empty());
  EXPECT_FALSE(source_->holds_inhibitor());

  // A logind that turns up later is not listened to.
  QDBusConnection logind = StartLogind();
  ASSERT_TRUE(logind.send(PrepareForSleep(true)));
  ASSERT_TRUE(logind.send(PrepareForSleep(false)));
  // The expected outcome is that nothing happens, so there is no condition to wait for; the event
  // loop just gets time to deliver what might come.
  QTest::qWait(200);
  EXPECT_TRUE(events_.empty());
  EXPECT_TRUE(logind_.calls.empty());
}

TEST_F(LogindSuspendSourceTest, WithoutABusIsUnavailableAtOnce) {
  // No socket exists at this path, so the connection fails and the state is already settled when
  // the constructor returns.
  LogindSuspendSource source(QDBusConnection::connectToBus(
      "unix:path=" + QString::fromStdString(dir_ / "none"), "logind-test-nobus"));
  names_.push_back("logind-test-nobus");
  EXPECT_EQ(source.state(), LogindSuspendSource::State::kUnavailable);
  EXPECT_FALSE(source.unavailable_reason().empty());
}

TEST_F(LogindSuspendSourceTest, ARefusedLockStillDisconnectsOnSleep) {
  logind_.refuse = true;
  QDBusConnection logind = StartLogind();
  StartSource();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return source_->state() != LogindSuspendSource::State::kStarting; }, 10000));
  // A refusal costs only the delay. The source stays available because the signal reaches it
  // without a lock.
  EXPECT_EQ(source_->state(), LogindSuspendSource::State::kAvailable);
  EXPECT_FALSE(source_->holds_inhibitor());

  ASSERT_TRUE(logind.send(PrepareForSleep(true)));
  ASSERT_TRUE(WaitForEvents(1));
  EXPECT_EQ(events_, std::vector<PowerEvent>{PowerEvent::kSuspend});
}

}  // namespace
}  // namespace ferrowyn

#include "logind_suspend_source_test.moc"
