/*
 * Connects to a named server over an abstract Unix socket and retries while the server is busy,
 * until the caller's wait runs out. Each attempt uses a fresh socket and counts as successful only
 * once the server's greeting byte has arrived; the socket then moves into the connection object,
 * which owns it and does the timed reads and writes. The client object itself holds no state
 * between calls.
 */
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

#include "native/platform/linux/scoped_fd.h"
#include "native/platform/linux/unix_socket_linux.h"
#include "native/platform/pipe_client.h"
#include "native/platform/pipe_greeting.h"

namespace ferrowyn {
namespace {

class UnixPipeConnection : public PipeConnection {
 public:
  explicit UnixPipeConnection(ScopedFd fd) : fd_(std::move(fd)) {}

  OsResult<uint32_t> ServerProcessId() override { return PeerProcessId(fd_.get()); }

  OsStatus Write(const void* data, size_t size, uint32_t timeout_ms) override {
    return SendExactly(fd_.get(), data, size, timeout_ms);
  }

  OsStatus Read(void* data, size_t size, uint32_t timeout_ms) override {
    return ReceiveExactly(fd_.get(), data, size, timeout_ms);
  }

 private:
  ScopedFd fd_;
};

// One connection attempt; the server greets a client it takes within the wait.
OsResult<std::unique_ptr<PipeConnection>> TryOpen(const sockaddr_un& address, socklen_t length,
                                                  uint32_t wait_ms) {
  using Result = OsResult<std::unique_ptr<PipeConnection>>;
  ScopedFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) {
    return Result::Fail(win::WinErrorFromErrno(errno));
  }
  if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    // Nobody listens under this name, which Open treats as final unless it has already seen the
    // server busy.
    if (errno == ECONNREFUSED || errno == ENOENT) {
      return Result::Fail(win::kFileNotFound);
    }
    // A full listen queue: the server is there but cannot take us.
    return Result::Fail(errno == EAGAIN ? win::kPipeBusy : win::WinErrorFromErrno(errno));
  }
  // connect succeeds as soon as the kernel queues us, before the server accepts, so only the
  // greeting proves that we are being served.
  uint8_t greeting = 0;
  const OsStatus greeted = ReceiveExactly(fd.get(), &greeting, 1, wait_ms);
  // A timeout means we are still queued; a broken pipe means the listener was closed with us in
  // its queue.
  if (greeted.error() == win::kTimeout || greeted.error() == win::kBrokenPipe) {
    return Result::Fail(win::kPipeBusy);
  }
  if (!greeted) {
    return Result::Fail(greeted.error());
  }
  if (greeting != kPipeGreeting) {
    return Result::Fail(win::kInvalidData);
  }
  return Result::Ok(std::make_unique<UnixPipeConnection>(std::move(fd)));
}

class UnixPipeClient : public PipeClient {
 public:
  OsResult<std::unique_ptr<PipeConnection>> Open(const std::string& name,
                                                 uint32_t wait_ms) override {
    using Result = OsResult<std::unique_ptr<PipeConnection>>;
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    sockaddr_un address;
    socklen_t length = 0;
    if (!AbstractSocketAddress(name, address, length)) {
      return Result::Fail(win::kInvalidParameter);
    }
    const auto deadline = steady_clock::now() + milliseconds(wait_ms);
    bool seen_busy = false;
    for (;;) {
      // An attempt may end past the deadline; without the clamp to 0, -3 ms would turn into an
      // unsigned wait of 4294967293 ms.
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
      Result attempt =
          TryOpen(address, length,
                  static_cast<uint32_t>(std::max<int64_t>(0, static_cast<int64_t>(left.count()))));
      // A server dropping its previous client closes its listener and binds it again: a client
      // queued meanwhile is dropped ungreeted, and for a moment the name is free. Both are the
      // instance still being taken, which the wait covers.
      const bool still_taken =
          attempt.error() == win::kPipeBusy || (seen_busy && attempt.error() == win::kFileNotFound);
      if (attempt || !still_taken) return attempt;
      seen_busy = true;
      // No sleep that would reach the deadline: with a wait of 100 ms, a busy attempt ending at 99
      // ms fails now, as 99 + 2 >= 100. The check follows the attempt, so even a wait of 0 tries
      // once.
      if (steady_clock::now() + kRetryPause >= deadline) return Result::Fail(win::kPipeBusy);
      std::this_thread::sleep_for(kRetryPause);
    }
  }

 private:
  static constexpr std::chrono::milliseconds kRetryPause{2};
};

}  // namespace

PipeClient& SystemPipeClient() {
  static UnixPipeClient client;
  return client;
}

}  // namespace ferrowyn
