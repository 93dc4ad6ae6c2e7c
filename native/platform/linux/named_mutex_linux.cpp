#include "native/platform/linux/named_mutex_linux.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "native/platform/linux/scoped_fd.h"
#include "native/platform/process.h"

namespace ferrowyn {
namespace {

// How often a timed wait tries the lock again.
constexpr uint64_t kPollIntervalMs = 10;

enum class TryLock { kTaken, kBusy, kFailed };

TryLock TryExclusiveLock(int fd, bool block) {
  for (;;) {
    if (flock(fd, LOCK_EX | (block ? 0 : LOCK_NB)) == 0) return TryLock::kTaken;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? TryLock::kBusy : TryLock::kFailed;
  }
}

// An flock on the lock file. While owned the file holds the owner's pid; an owner that ends
// without releasing leaves it there, which the next owner reads as abandoned.
class LinuxNamedMutex final : public NamedMutex {
 public:
  LinuxNamedMutex(ScopedFd fd, Clock& clock) : fd_(std::move(fd)), clock_(clock) {}

  MutexWaitResult Wait(uint32_t timeout_ms) override {
    if (recursion_ > 0) {
      ++recursion_;
      return MutexWaitResult::kAcquired;
    }
    const bool unlimited = timeout_ms == kInfiniteWait;
    const uint64_t start = clock_.NowMs();
    for (;;) {
      switch (TryExclusiveLock(fd_.get(), unlimited)) {
        case TryLock::kTaken:
          return TakeOwnership();
        case TryLock::kFailed:
          return MutexWaitResult::kFailed;
        case TryLock::kBusy:
          break;
      }
      const uint64_t waited = clock_.NowMs() - start;
      if (waited >= timeout_ms) return MutexWaitResult::kTimeout;
      clock_.SleepMs(std::min<uint64_t>(kPollIntervalMs, timeout_ms - waited));
    }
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
  Clock& clock_;
  uint32_t recursion_ = 0;
};

}  // namespace

OsResult<NamedMutexCreation> OpenLinuxNamedMutex(const std::string& path, bool initial_owner,
                                                 Clock& clock) {
  using Result = OsResult<NamedMutexCreation>;
  ScopedFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return Result::Fail(win::WinErrorFromErrno(errno));
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return Result::Fail(win::WinErrorFromErrno(errno));
  if (!S_ISREG(info.st_mode)) return Result::Fail(win::kInvalidHandle);

  auto mutex = std::make_unique<LinuxNamedMutex>(std::move(fd), clock);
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
