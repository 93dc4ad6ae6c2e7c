/*
 * Builds manual-reset and auto-reset events on an eventfd, which waiters poll through WaitHandle.
 * After a wait wakes, ConsumeSignal decides whether this waiter really got the signal. The
 * descriptor is non-blocking, so reading an unsignalled event returns at once instead of hanging.
 */
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>

#include "native/platform/event.h"
#include "native/platform/linux/scoped_fd.h"

namespace ferrowyn {
namespace {

// An eventfd whose counter is non-zero while signalled.
class LinuxEvent final : public Event {
 public:
  LinuxEvent(ScopedFd fd, ResetMode mode) : fd_(std::move(fd)), mode_(mode) {}

  NativeWaitHandle WaitHandle() const override { return fd_.get(); }

  // A manual event stays signalled for all waiters. For an auto-reset one the read takes the whole
  // counter back to zero, so three Set calls before a wait release one waiter, not three.
  bool ConsumeSignal() override {
    if (mode_ == ResetMode::kManual) return true;
    uint64_t count = 0;
    for (;;) {
      if (read(fd_.get(), &count, sizeof count) == sizeof count) return true;
      if (errno != EINTR) return false;  // EAGAIN: another waiter took it
    }
  }

  OsStatus Set() override {
    const uint64_t one = 1;
    for (;;) {
      if (write(fd_.get(), &one, sizeof one) == sizeof one) return OsStatus::Ok();
      if (errno == EAGAIN) return OsStatus::Ok();  // the counter is full: signalled anyway
      if (errno != EINTR) return OsStatus::Fail(win::WinErrorFromErrno(errno));
    }
  }

  OsStatus Reset() override {
    uint64_t count = 0;
    for (;;) {
      if (read(fd_.get(), &count, sizeof count) == sizeof count) return OsStatus::Ok();
      // The counter was already zero, so resetting an unsignalled event succeeds.
      if (errno == EAGAIN) return OsStatus::Ok();
      if (errno != EINTR) return OsStatus::Fail(win::WinErrorFromErrno(errno));
    }
  }

  // A poll with timeout 0 looks without reading, so an auto-reset signal is not used up.
  bool IsSignalled() const override {
    pollfd entry{fd_.get(), POLLIN, 0};
    return poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
  }

 private:
  ScopedFd fd_;
  ResetMode mode_;
};

}  // namespace

OsResult<std::unique_ptr<Event>> Event::Create(ResetMode mode) {
  ScopedFd fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!fd.valid()) return OsResult<std::unique_ptr<Event>>::Fail(win::WinErrorFromErrno(errno));
  return OsResult<std::unique_ptr<Event>>::Ok(std::make_unique<LinuxEvent>(std::move(fd), mode));
}

}  // namespace ferrowyn
