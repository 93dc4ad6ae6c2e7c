/*
 * Holds the socket operations the proxy handlers share: connecting out, sending, relaying and
 * draining. Waits on sockets go through poll with stop_fd beside the socket, so one signal on it
 * ends them early. stop_fd is only polled here, not read, which leaves it readable for the other
 * threads that share it. WaitFor is the common wait; Relay polls by itself because it watches two
 * sockets at once.
 */
#include "tools/mihomo-standin/socket_io.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <memory>

namespace ferrowyn::standin {
namespace {

// Applies to each address in turn, so a host with two silent addresses can take 20 seconds.
constexpr int kConnectTimeoutMs = 10'000;

ConnectError ErrorFromErrno(int error) {
  switch (error) {
    case ECONNREFUSED:
      return ConnectError::kRefused;
    case ENETUNREACH:
    case EHOSTUNREACH:
      return ConnectError::kUnreachable;
    case ETIMEDOUT:
      return ConnectError::kTimedOut;
    default:
      return ConnectError::kOther;
  }
}

// One non-blocking connect attempt, waited for with poll so that stop can cut it short.
ConnectResult ConnectOne(const addrinfo& address, int stop_fd) {
  ScopedFd fd(::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                       address.ai_protocol));
  if (!fd.valid()) {
    return {ScopedFd(), ConnectError::kOther};
  }
  if (::connect(fd.get(), address.ai_addr, address.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      return {ScopedFd(), ErrorFromErrno(errno)};
    }
    switch (WaitFor(fd.get(), POLLOUT, stop_fd, kConnectTimeoutMs)) {
      case WaitResult::kReady:
        break;
      case WaitResult::kStopped:
        return {ScopedFd(), ConnectError::kStopped};
      case WaitResult::kTimedOut:
        return {ScopedFd(), ConnectError::kTimedOut};
      case WaitResult::kError:
        return {ScopedFd(), ConnectError::kOther};
    }
    int error = 0;
    socklen_t length = sizeof(error);
    // Writable only means the attempt is over; SO_ERROR holds whether it succeeded.
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
      return {ScopedFd(), ConnectError::kOther};
    }
    if (error != 0) {
      return {ScopedFd(), ErrorFromErrno(error)};
    }
  }
  // The relay uses blocking writes paced by poll.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return {std::move(fd), ConnectError::kNone};
}

}  // namespace

// A negative timeout_ms waits without limit. An error or hangup on fd also comes back as kReady,
// so the caller's next call on it has to be checked.
WaitResult WaitFor(int fd, short events, int stop_fd, int timeout_ms) {
  std::array<pollfd, 2> fds = {pollfd{fd, events, 0}, pollfd{stop_fd, POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(fds.data(), fds.size(), timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      return WaitResult::kError;
    }
    if (ready == 0) {
      return WaitResult::kTimedOut;
    }
    // Stop is looked at first and wins even when fd is ready too.
    if (fds[1].revents != 0) {
      return WaitResult::kStopped;
    }
    return WaitResult::kReady;
  }
}

bool SendAll(int fd, std::string_view bytes, int stop_fd) {
  while (!bytes.empty()) {
    // MSG_DONTWAIT makes a full send buffer return EAGAIN even on a blocking socket, so the wait
    // below can notice a stop. MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      // If 10000 of 16384 bytes were taken, the next turn sends the other 6384.
      bytes.remove_prefix(static_cast<size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (WaitFor(fd, POLLOUT, stop_fd, -1) != WaitResult::kReady) {
        return false;
      }
      continue;
    }
    return false;
  }
  return true;
}

ConnectResult ConnectTcp(const std::string& host, uint16_t port, int stop_fd) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
    return {ScopedFd(), ConnectError::kResolve};
  }
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
  // Ends up with the error of the last address tried: refused, then timed out, reports kTimedOut.
  ConnectResult last{ScopedFd(), ConnectError::kOther};
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    last = ConnectOne(*address, stop_fd);
    if (last.error == ConnectError::kNone || last.error == ConnectError::kStopped) {
      break;
    }
  }
  return last;
}

void Relay(int client_fd, int remote_fd, int stop_fd) {
  struct Direction {
    int from;
    int to;
    bool open = true;
  };
  std::array<Direction, 2> directions = {Direction{client_fd, remote_fd},
                                         Direction{remote_fd, client_fd}};
  std::array<char, 16384> buffer{};
  while (directions[0].open || directions[1].open) {
    // A finished direction gets -1, which poll skips; its socket would otherwise stay readable at
    // end of stream and keep the loop spinning.
    std::array<pollfd, 3> fds = {
        pollfd{directions[0].open ? client_fd : -1, POLLIN, 0},
        pollfd{directions[1].open ? remote_fd : -1, POLLIN, 0},
        pollfd{stop_fd, POLLIN, 0},
    };
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    if (fds[2].revents != 0) {
      return;
    }
    for (size_t i = 0; i < directions.size(); ++i) {
      Direction& direction = directions[i];
      if (!direction.open || fds[i].revents == 0) {
        continue;
      }
      const ssize_t received = ::recv(direction.from, buffer.data(), buffer.size(), 0);
      if (received < 0 && errno == EINTR) {
        continue;
      }
      if (received < 0) {
        return;  // a reset ends the whole connection
      }
      if (received == 0) {
        // End of stream is passed on as a half-close, so a client that has finished sending still
        // gets the rest of the answer.
        direction.open = false;
        ::shutdown(direction.to, SHUT_WR);
        continue;
      }
      if (!SendAll(direction.to, std::string_view(buffer.data(), static_cast<size_t>(received)),
                   stop_fd)) {
        return;
      }
    }
  }
}

void DrainUntilClosed(int fd, int stop_fd) {
  std::array<char, 4096> buffer{};
  // Received bytes are thrown away and nothing is sent, so the client sees an open connection
  // without an answer until it closes or stop comes.
  while (WaitFor(fd, POLLIN, stop_fd, -1) == WaitResult::kReady) {
    const ssize_t received = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (received == 0 || (received < 0 && errno != EINTR)) {
      return;
    }
  }
}

}  // namespace ferrowyn::standin
