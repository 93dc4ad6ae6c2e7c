/*
 * Gives Unix sockets transfers of an exact size with a time limit, plus abstract addresses and the
 * peer's process id. Both transfer loops try the call first and turn to AwaitReady only when the
 * socket would block, so they need a non-blocking descriptor.
 */
#include "native/platform/linux/unix_socket_linux.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

namespace ferrowyn {
namespace {

using Steady = std::chrono::steady_clock;

uint32_t TransferError(int err) {
  return err == EPIPE || err == ECONNRESET ? win::kBrokenPipe : win::WinErrorFromErrno(err);
}

}  // namespace

OsStatus AwaitReady(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // The cast rounds down, so 0.6 ms left becomes a poll of 0 ms; the clock is therefore checked
    // again before a timeout is reported. The clamp matters because a negative timeout would make
    // poll wait forever.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    pollfd entry{fd, events, 0};
    const int ready = poll(&entry, 1, static_cast<int>(std::clamp<int64_t>(left, 0, INT_MAX)));
    // An error or hang-up also counts as ready; the caller's next send or recv then reports it.
    if (ready > 0) {
      return OsStatus::Ok();
    }
    if (ready == 0) {
      if (Steady::now() >= deadline) {
        return OsStatus::Fail(win::kTimeout);
      }
      continue;
    }
    if (errno != EINTR) {
      return OsStatus::Fail(win::WinErrorFromErrno(errno));
    }
  }
}

bool AbstractSocketAddress(const std::string& name, sockaddr_un& address, socklen_t& length) {
  address = {};
  address.sun_family = AF_UNIX;
  if (name.empty() || name.size() + 1 > sizeof address.sun_path) {
    return false;
  }
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  // Abstract names start with a null byte and have no terminator, so the length sets where they
  // end. The name "abc" gives 2 + 1 + 3 = 6.
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return true;
}

OsResult<uint32_t> PeerProcessId(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
    return OsResult<uint32_t>::Fail(win::WinErrorFromErrno(errno));
  }
  if (peer.pid <= 0) {
    return OsResult<uint32_t>::Fail(win::kNotFound);
  }
  return OsResult<uint32_t>::Ok(static_cast<uint32_t>(peer.pid));
}

OsStatus SendExactly(int fd, const void* data, size_t size, uint32_t timeout_ms) {
  // The deadline is fixed once, so partial progress does not extend it.
  const auto deadline = Steady::now() + std::chrono::milliseconds(timeout_ms);
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL turns a closed peer into EPIPE, where SIGPIPE would by default end the process.
    const ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL);
    if (n > 0) {
      bytes += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno != EAGAIN) {
      return OsStatus::Fail(TransferError(errno));
    }
    const OsStatus ready = AwaitReady(fd, POLLOUT, deadline);
    if (!ready) {
      return ready;
    }
  }
  return OsStatus::Ok();
}

OsStatus ReceiveExactly(int fd, void* data, size_t size, uint32_t timeout_ms) {
  const auto deadline = Steady::now() + std::chrono::milliseconds(timeout_ms);
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = recv(fd, bytes, size, 0);
    if (n > 0) {
      bytes += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    // End of stream before `size` bytes is a failure, even when some have already been stored in
    // `data`.
    if (n == 0) {
      return OsStatus::Fail(win::kBrokenPipe);
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno != EAGAIN) {
      return OsStatus::Fail(TransferError(errno));
    }
    const OsStatus ready = AwaitReady(fd, POLLIN, deadline);
    if (!ready) {
      return ready;
    }
  }
  return OsStatus::Ok();
}

}  // namespace ferrowyn
