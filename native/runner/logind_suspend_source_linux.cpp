#include "native/runner/logind_suspend_source_linux.h"

#include <fcntl.h>

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QtGlobal>

namespace ferrowyn {
namespace {

constexpr char kLogindService[] = "org.freedesktop.login1";
constexpr char kLogindPath[] = "/org/freedesktop/login1";
constexpr char kLogindManager[] = "org.freedesktop.login1.Manager";
// logind answers at once when it runs; the limit only covers a bus that never replies.
constexpr int kInhibitTimeoutMs = 10000;

bool LogindIsAbsent(QDBusError::ErrorType error) {
  switch (error) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
    case QDBusError::NoReply:
    case QDBusError::Timeout:
      return true;
    default:
      return false;
  }
}

}  // namespace

LogindSuspendSource::LogindSuspendSource(QDBusConnection connection)
    : connection_(std::move(connection)) {
  if (!connection_.isConnected()) {
    BecomeUnavailable("no bus: " + connection_.lastError().message().toStdString());
    return;
  }
  if (!(connection_.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
    BecomeUnavailable("the bus cannot pass file descriptors");
    return;
  }
  // Naming the service makes QtDBus drop the signal from anyone but the name's owner.
  if (!connection_.connect(kLogindService, kLogindPath, kLogindManager, "PrepareForSleep", this,
                           SLOT(OnPrepareForSleep(bool)))) {
    BecomeUnavailable("cannot listen to PrepareForSleep: " +
                      connection_.lastError().message().toStdString());
    return;
  }
  RequestInhibitor();
}

LogindSuspendSource::~LogindSuspendSource() = default;

void LogindSuspendSource::SetHandler(Handler handler) { handler_ = std::move(handler); }

void LogindSuspendSource::RequestInhibitor() {
  if (inhibit_pending_ || inhibitor_.valid()) return;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager, "Inhibit");
  call << QStringLiteral("sleep") << QStringLiteral("Ferrowyn")
       << QStringLiteral("Disconnect before sleep") << QStringLiteral("delay");
  inhibit_pending_ = true;
  auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(call, kInhibitTimeoutMs), this);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                   [this](QDBusPendingCallWatcher* finished) { OnInhibitReply(finished); });
}

void LogindSuspendSource::OnInhibitReply(QDBusPendingCallWatcher* watcher) {
  watcher->deleteLater();
  inhibit_pending_ = false;
  QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
  if (reply.isError()) {
    const std::string error =
        reply.error().name().toStdString() + ": " + reply.error().message().toStdString();
    if (state_ == State::kStarting && LogindIsAbsent(reply.error().type())) {
      BecomeUnavailable("logind does not answer: " + error);
      return;
    }
    // logind is there but gave no lock: its notice still comes, only without the delay.
    if (state_ == State::kStarting) state_ = State::kAvailable;
    return;
  }
  if (state_ == State::kStarting) state_ = State::kAvailable;
  // A lock granted while the machine goes to sleep would only delay that sleep for nothing;
  // waking takes a fresh one.
  if (sleeping_) return;
  const int fd = reply.value().fileDescriptor();
  ScopedFd own(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1);
  // An unusable descriptor leaves no lock: the notice still comes, only without the delay.
  if (own.valid()) inhibitor_ = std::move(own);
}

void LogindSuspendSource::OnPrepareForSleep(bool start) {
  if (state_ == State::kUnavailable) return;
  if (start) {
    sleeping_ = true;
    if (handler_) handler_(PowerEvent::kSuspend);
    // The disconnect is done: let the machine sleep.
    inhibitor_.Reset();
    return;
  }
  sleeping_ = false;
  RequestInhibitor();
  if (handler_) handler_(PowerEvent::kResume);
}

void LogindSuspendSource::BecomeUnavailable(const std::string& reason) {
  state_ = State::kUnavailable;
  unavailable_reason_ = reason;
  connection_.disconnect(kLogindService, kLogindPath, kLogindManager, "PrepareForSleep", this,
                         SLOT(OnPrepareForSleep(bool)));
}

}  // namespace ferrowyn
