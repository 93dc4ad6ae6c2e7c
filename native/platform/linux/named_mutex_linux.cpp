#include "native/platform/linux/named_mutex_linux.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "native/platform/linux/scoped_fd.h"
#include "native/platform/process.h"

namespace ferrowyn {
namespace {

enum class TryLock { kTaken, kBusy, kFailed };

TryLock TryExclusiveLock(int fd, bool block) {
  for (;;) {
    if (flock(fd, LOCK_EX | (block ? 0 : LOCK_NB)) == 0) return TryLock::kTaken;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? TryLock::kBusy : TryLock::kFailed;
  }
}

// A timed wait blocks in flock until the lock is free; a timer of the waiting thread sends it
// this signal at the deadline, whose handler does nothing but end the blocked call. A
// real-time signal that nothing else in the program uses.
int DeadlineSignal() { return SIGRTMIN + 4; }

void OnDeadline(int) {}

bool InstallDeadlineHandler() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = OnDeadline;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the blocked flock must return
    return sigaction(DeadlineSignal(), &action, nullptr) == 0;
  }();
  return installed;
}

timespec FromMs(uint64_t ms) {
  return timespec{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
}

uint64_t BoottimeMs() {
  timespec now {};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

// The calling thread's alarm for one timed wait: the signal comes at the deadline and then
// every millisecond until the alarm is gone, since one that lands just before the thread blocks
// again would otherwise be lost. While it lives the thread does not block the signal; at its end
// none is left pending.
class DeadlineAlarm {
 public:
  explicit DeadlineAlarm(uint32_t timeout_ms) {
    sigemptyset(&signal_);
    sigaddset(&signal_, DeadlineSignal());
    if (!InstallDeadlineHandler()) return;
    pthread_sigmask(SIG_UNBLOCK, &signal_, &previous_mask_);
    sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = DeadlineSignal();
    event._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
    if (timer_create(CLOCK_BOOTTIME, &event, &timer_) != 0) {
      pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
      return;
    }
    itimerspec when {};
    when.it_value = FromMs(timeout_ms);
    when.it_interval = FromMs(1);
    armed_ = timer_settime(timer_, 0, &when, nullptr) == 0;
    created_ = true;
  }

  ~DeadlineAlarm() {
    if (!created_) return;
    pthread_sigmask(SIG_BLOCK, &signal_, nullptr);
    timer_delete(timer_);
    const timespec now {};
    while (sigtimedwait(&signal_, nullptr, &now) == DeadlineSignal()) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
  }

  DeadlineAlarm(const DeadlineAlarm&) = delete;
  DeadlineAlarm& operator=(const DeadlineAlarm&) = delete;

  bool armed() const { return armed_; }

 private:
  sigset_t signal_ {};
  sigset_t previous_mask_ {};
  timer_t timer_ {};
  bool created_ = false;
  bool armed_ = false;
};

// Blocks until the lock is taken or the time-out has passed; no polling.
TryLock ExclusiveLockWithin(int fd, uint32_t timeout_ms) {
  const uint64_t deadline = BoottimeMs() + timeout_ms;
  DeadlineAlarm alarm(timeout_ms);
  if (!alarm.armed()) return TryLock::kFailed;
  for (;;) {
    if (flock(fd, LOCK_EX) == 0) return TryLock::kTaken;
    if (errno != EINTR) return TryLock::kFailed;
    // Another signal ends the call early too; only the deadline ends the wait.
    if (BoottimeMs() >= deadline) return TryLock::kBusy;
  }
}

// An flock on the lock file. While owned the file holds the owner's pid; an owner that ends
// without releasing leaves it there, which the next owner reads as abandoned.
class LinuxNamedMutex final : public NamedMutex {
 public:
  explicit LinuxNamedMutex(ScopedFd fd) : fd_(std::move(fd)) {}

  MutexWaitResult Wait(uint32_t timeout_ms) override {
    if (recursion_ > 0) {
      ++recursion_;
      return MutexWaitResult::kAcquired;
    }
    TryLock lock = TryExclusiveLock(fd_.get(), timeout_ms == kInfiniteWait);
    if (lock == TryLock::kBusy && timeout_ms > 0 && timeout_ms != kInfiniteWait) {
      lock = ExclusiveLockWithin(fd_.get(), timeout_ms);
    }
    switch (lock) {
      case TryLock::kTaken:
        return TakeOwnership();
      case TryLock::kBusy:
        return MutexWaitResult::kTimeout;
      case TryLock::kFailed:
        break;
    }
    return MutexWaitResult::kFailed;
  }

  OsStatus Release() override {
    if (recursion_ == 0) return OsStatus::Fail(win::kNotOwner);
    if (--recursion_ > 0) return OsStatus::Ok();
    // Clear the pid first: a lock released with the pid still in place reads as abandoned.
    const int cleared = ftruncate(fd_.get(), 0) == 0 ? 0 : errno;
    flock(fd_.get(), LOCK_UN);
    return cleared == 0 ? OsStatus::Ok() : OsStatus::Fail(win::WinErrorFromErrno(cleared));
  }

  bool IsOwned() const override { return recursion_ > 0; }

  // With the lock held: true when a previous owner left its pid behind.
  bool HasLeftoverOwner() const {
    struct stat info {};
    return fstat(fd_.get(), &info) == 0 && info.st_size > 0;
  }

  void Unlock() { flock(fd_.get(), LOCK_UN); }

  // With the lock held: records this process as the owner.
  MutexWaitResult TakeOwnership() {
    const bool abandoned = HasLeftoverOwner();
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd_.get(), 0) != 0 ||
        pwrite(fd_.get(), pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
      Unlock();
      return MutexWaitResult::kFailed;
    }
    recursion_ = 1;
    return abandoned ? MutexWaitResult::kAbandoned : MutexWaitResult::kAcquired;
  }

  int fd() const { return fd_.get(); }

 private:
  ScopedFd fd_;
  uint32_t recursion_ = 0;
};

}  // namespace

OsResult<NamedMutexCreation> OpenLinuxNamedMutex(const std::string& path, bool initial_owner) {
  using Result = OsResult<NamedMutexCreation>;
  ScopedFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return Result::Fail(win::WinErrorFromErrno(errno));
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return Result::Fail(win::WinErrorFromErrno(errno));
  if (!S_ISREG(info.st_mode)) return Result::Fail(win::kInvalidHandle);

  auto mutex = std::make_unique<LinuxNamedMutex>(std::move(fd));
  NamedMutexCreation creation;
  // The mutex counts as existing while someone owns it or a dead owner left it abandoned; an
  // abandoned one is left for the caller's wait to report.
  switch (TryExclusiveLock(mutex->fd(), false)) {
    case TryLock::kTaken:
      creation.created_new = !mutex->HasLeftoverOwner();
      if (creation.created_new && initial_owner) {
        if (mutex->TakeOwnership() == MutexWaitResult::kFailed) {
          return Result::Fail(win::kGenFailure);
        }
      } else {
        mutex->Unlock();
      }
      break;
    case TryLock::kBusy:
      creation.created_new = false;
      break;
    case TryLock::kFailed:
      return Result::Fail(win::WinErrorFromErrno(errno));
  }
  creation.mutex = std::move(mutex);
  return Result::Ok(std::move(creation));
}

}  // namespace ferrowyn
