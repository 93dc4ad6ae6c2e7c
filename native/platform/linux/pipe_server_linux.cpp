/*
 * Serves a named pipe over an abstract Unix socket, one client per instance. The server keeps the
 * name and an eventfd for waking; each instance it creates binds and listens on the name, waits in
 * slices for a client, greets it and hands it out as a connection with its own socket. Wake
 * signals the eventfd, which ends a wait in the current instance or, if none is running, the next
 * one.
 */
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>

#include "native/platform/linux/scoped_fd.h"
#include "native/platform/linux/unix_socket_linux.h"
#include "native/platform/pipe_greeting.h"
#include "native/platform/pipe_server.h"

namespace ferrowyn {
namespace {

// Callers that may queue while a client is served; they are never greeted and see "busy".
constexpr int kListenBacklog = 4;

class UnixPipeServerConnection : public PipeServerConnection {
 public:
  explicit UnixPipeServerConnection(ScopedFd fd) : fd_(std::move(fd)) {}

  OsResult<uint32_t> ClientProcessId() override { return PeerProcessId(fd_.get()); }

  OsStatus Write(const void* data, size_t size, uint32_t timeout_ms) override {
    return SendExactly(fd_.get(), data, size, timeout_ms);
  }

  OsStatus Read(void* data, size_t size, uint32_t timeout_ms) override {
    return ReceiveExactly(fd_.get(), data, size, timeout_ms);
  }

 private:
  ScopedFd fd_;
};

class UnixPipeInstance : public PipeInstance {
 public:
  // wake_fd is borrowed from the server, so an instance must not be used after its server is gone.
  UnixPipeInstance(ScopedFd listener, int wake_fd)
      : listener_(std::move(listener)), wake_fd_(wake_fd) {}

  OsResult<std::unique_ptr<PipeServerConnection>> WaitForClient(uint32_t slice_ms) override {
    using Result = OsResult<std::unique_ptr<PipeServerConnection>>;
    // An instance hands out one client in its life; the next client needs a new instance.
    if (taken_) {
      return Result::Fail(win::kPipeConnected);
    }
    pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {listener_.get(), POLLIN, 0}};
    int ready;
    do {
      // A signal restarts the wait with the full slice.
      ready = poll(fds, 2, static_cast<int>(slice_ms));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
      return Result::Fail(win::WinErrorFromErrno(errno));
    }
    // The wake is looked at before the listener, so it wins when both are ready and the client
    // stays queued. The read sets the counter back to 0: three wakes before this point end one
    // wait, not three.
    if (fds[0].revents != 0) {
      uint64_t count = 0;
      ssize_t ignored = read(wake_fd_, &count, sizeof count);
      (void)ignored;
      return Result::Fail(win::kOperationAborted);
    }
    if (ready == 0) {
      return Result::Fail(win::kWaitTimeout);
    }
    // Accepted sockets don't inherit the listener's flags, so both are asked for again.
    ScopedFd client(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!client.valid()) {
      // The caller gave up before we took it.
      return Result::Fail(errno == EAGAIN || errno == ECONNABORTED ? win::kWaitTimeout
                                                                   : win::WinErrorFromErrno(errno));
    }
    const uint8_t greeting = kPipeGreeting;
    // A client that can't be greeted is closed here and taken_ stays false, so the instance can
    // still wait for another one.
    if (OsStatus greeted = SendExactly(client.get(), &greeting, 1, kPipeGreetingMaxDelayMs);
        !greeted) {
      return Result::Fail(win::kNoData);
    }
    taken_ = true;
    return Result::Ok(std::make_unique<UnixPipeServerConnection>(std::move(client)));
  }

 private:
  ScopedFd listener_;  // closed with the instance: queued callers are dropped unanswered
  int wake_fd_;
  bool taken_ = false;
};

class UnixPipeServer : public PipeServer {
 public:
  UnixPipeServer(std::string name, ScopedFd wake) : name_(std::move(name)), wake_(std::move(wake)) {}

  OsResult<std::unique_ptr<PipeInstance>> CreateInstance() override {
    using Result = OsResult<std::unique_ptr<PipeInstance>>;
    sockaddr_un address;
    socklen_t length = 0;
    if (!AbstractSocketAddress(name_, address, length)) {
      return Result::Fail(win::kInvalidParameter);
    }
    ScopedFd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener.valid()) {
      return Result::Fail(win::WinErrorFromErrno(errno));
    }
    // An abstract name is held as long as its listener is open, so the previous instance must be
    // destroyed before the next one can bind; until then this fails with kAccessDenied.
    if (bind(listener.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) {
      return Result::Fail(errno == EADDRINUSE ? win::kAccessDenied : win::WinErrorFromErrno(errno));
    }
    if (listen(listener.get(), kListenBacklog) != 0) {
      return Result::Fail(win::WinErrorFromErrno(errno));
    }
    return Result::Ok(std::make_unique<UnixPipeInstance>(std::move(listener), wake_.get()));
  }

  void Wake() override {
    const uint64_t one = 1;
    // Adds 1 to the counter, which stays readable until a wait consumes it, so a wake sent between
    // two waits isn't lost.
    ssize_t ignored = write(wake_.get(), &one, sizeof one);
    (void)ignored;
  }

 private:
  const std::string name_;
  ScopedFd wake_;
};

}  // namespace

OsResult<std::unique_ptr<PipeServer>> CreatePipeServer(const std::string& name) {
  using Result = OsResult<std::unique_ptr<PipeServer>>;
  sockaddr_un address;
  socklen_t length = 0;
  // The address is built only to refuse a bad name early; CreateInstance builds its own.
  if (!AbstractSocketAddress(name, address, length)) {
    return Result::Fail(win::kInvalidParameter);
  }
  ScopedFd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake.valid()) {
    return Result::Fail(win::WinErrorFromErrno(errno));
  }
  return Result::Ok(std::make_unique<UnixPipeServer>(name, std::move(wake)));
}

}  // namespace ferrowyn
