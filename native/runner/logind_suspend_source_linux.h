#pragma once

#include <QDBusConnection>
#include <QObject>
#include <string>

#include "native/platform/linux/scoped_fd.h"
#include "native/runner/suspend_source.h"

class QDBusPendingCallWatcher;

namespace ferrowyn {

// Sleep notices from logind: holds a delay inhibitor while the machine is awake, so that on
// PrepareForSleep(true) the handler (which disconnects) runs before the machine sleeps; the
// inhibitor is released right after it. On waking a new inhibitor is taken and the resume is
// announced. Without logind on the bus the source stays unavailable and announces nothing.
// Signals are taken only from the owner of logind's name. GUI thread only; every bus call is
// asynchronous.
class LogindSuspendSource final : public QObject, public SuspendSource {
  Q_OBJECT

 public:
  enum class State { kStarting, kAvailable, kUnavailable };

  explicit LogindSuspendSource(QDBusConnection connection = QDBusConnection::systemBus());
  ~LogindSuspendSource() override;

  void SetHandler(Handler handler) override;

  // kStarting until logind has answered the first inhibitor request.
  State state() const { return state_; }
  // Why the source is unavailable; empty otherwise.
  const std::string& unavailable_reason() const { return unavailable_reason_; }
  bool holds_inhibitor() const { return inhibitor_.valid(); }

 private Q_SLOTS:
  void OnPrepareForSleep(bool start);

 private:
  void RequestInhibitor();
  void OnInhibitReply(QDBusPendingCallWatcher* watcher);
  void BecomeUnavailable(const std::string& reason);

  QDBusConnection connection_;
  Handler handler_;
  State state_ = State::kStarting;
  std::string unavailable_reason_;
  ScopedFd inhibitor_;
  bool inhibit_pending_ = false;
  bool sleeping_ = false;
};

}  // namespace ferrowyn
