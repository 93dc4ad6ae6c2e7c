#include "native/platform/linux/named_event_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "native/platform/linux/scoped_fd.h"

namespace ferrowyn {
namespace {

// A FIFO opened for reading and writing, so that opening never blocks and the pipe lives while
// any process holds the event. Signalled while a byte sits in the pipe; waits only look at it,
// so it stays signalled for every waiter until Reset drains it.
class LinuxNamedEvent final : public NamedEvent {
 public:
  LinuxNamedEvent(ScopedFd fd, std::string owned_path)
      : fd_(std::move(fd)), owned_path_(std::move(owned_path)) {}
  ~LinuxNamedEvent() override {
    if (!owned_path_.empty()) unlink(owned_path_.c_str());
  }

  NativeWaitHandle WaitHandle() const override { return fd_.get(); }

  OsStatus Set() override {
    if (IsSignalled()) return OsStatus::Ok();
    const char byte = 1;
    for (;;) {
      if (write(fd_.get(), &byte, 1) == 1) return OsStatus::Ok();
      if (errno == EAGAIN) return OsStatus::Ok();  // full: signalled anyway
      if (errno != EINTR) return OsStatus::Fail(win::WinErrorFromErrno(errno));
    }
  }

  OsStatus Reset() override {
    char buffer[64];
    for (;;) {
      if (read(fd_.get(), buffer, sizeof buffer) > 0) continue;
      if (errno == EAGAIN) return OsStatus::Ok();
      if (errno != EINTR) return OsStatus::Fail(win::WinErrorFromErrno(errno));
    }
  }

  bool IsSignalled() const override {
    pollfd entry{fd_.get(), POLLIN, 0};
    return poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
  }

 private:
  ScopedFd fd_;
  // Set for the creator, which removes the name when it goes.
  std::string owned_path_;
};

OsResult<ScopedFd> OpenFifo(const std::string& path) {
  using Result = OsResult<ScopedFd>;
  ScopedFd fd(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return Result::Fail(win::WinErrorFromErrno(errno));
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return Result::Fail(win::WinErrorFromErrno(errno));
  if (!S_ISFIFO(info.st_mode)) return Result::Fail(win::kInvalidHandle);
  return Result::Ok(std::move(fd));
}

}  // namespace

OsResult<std::unique_ptr<NamedEvent>> CreateLinuxNamedEvent(const std::string& path) {
  using Result = OsResult<std::unique_ptr<NamedEvent>>;
  if (mkfifo(path.c_str(), 0600) != 0) return Result::Fail(win::WinErrorFromErrno(errno));
  auto fd = OpenFifo(path);
  if (!fd) {
    unlink(path.c_str());
    return Result::Fail(fd.error());
  }
  return Result::Ok(std::make_unique<LinuxNamedEvent>(std::move(fd).value(), path));
}

OsResult<std::unique_ptr<NamedEvent>> OpenLinuxNamedEvent(const std::string& path) {
  using Result = OsResult<std::unique_ptr<NamedEvent>>;
  auto fd = OpenFifo(path);
  if (!fd) return Result::Fail(fd.error());
  return Result::Ok(std::make_unique<LinuxNamedEvent>(std::move(fd).value(), std::string()));
}

}  // namespace ferrowyn
