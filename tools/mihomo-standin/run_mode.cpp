/*
 * Runs the engine as one poll loop over the stop signals, the listener and the TUN adapter, with
 * proxy clients handed to a ConnectionPool. Signals are blocked first so that the pool's threads
 * inherit the mask; the adapter and the pool come next, and the listener opens inside the loop
 * once its time has come. Deadlines count from entry into RunEngine, and each pass checks them
 * before it sleeps until the nearest one.
 */
#include "tools/mihomo-standin/run_mode.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include "tools/mihomo-standin/connection_pool.h"
#include "native/platform/linux/scoped_fd.h"
#include "tools/mihomo-standin/tun_adapter.h"

namespace ferrowyn::standin {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kTunDeviceName = "Ferrowyn";
constexpr int kListenBacklog = 128;

RunOutcome Failure(const std::string& error) { return {1, error}; }

// Stop signals arrive on a signalfd, so the main loop sees them between two polls.
ScopedFd BlockStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  // Blocked before any thread starts, so every thread inherits the mask.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  return ScopedFd(::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK));
}

struct ListenResult {
  ScopedFd fd;
  std::string error;
};

ListenResult Listen(int port, bool any_address) {
  // Either fd is valid or error is set: the socket moves into the result only after both bind and
  // listen succeed.
  ListenResult result;
  ScopedFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const char* host = any_address ? "0.0.0.0" : "127.0.0.1";
  const std::string where = std::string(host) + ":" + std::to_string(port);
  if (!fd.valid()) {
    result.error = std::string("cannot open a socket: ") + std::strerror(errno);
    return result;
  }
  // Lets a next start bind at once although connections of this run linger in TIME_WAIT.
  const int on = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The cast keeps 16 bits, so the port must already be in range; 70000 would turn into 4464.
  address.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, host, &address.sin_addr);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(fd.get(), kListenBacklog) != 0) {
    result.error = "cannot listen on " + where + ": " + std::strerror(errno);
    return result;
  }
  result.fd = std::move(fd);
  return result;
}

// The cast drops the fraction, so one is added to keep poll from waking early and spinning: 2.4 ms
// left gives 3. A deadline a millisecond or more past gives 0.
int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
}

}  // namespace

RunOutcome RunEngine(const StandinConfig& config, const RunSwitches& switches) {
  const Clock::time_point start = Clock::now();
  ScopedFd signals = BlockStopSignals();
  if (!signals.valid()) {
    return Failure(std::string("cannot watch for signals: ") + std::strerror(errno));
  }

  // Declared before the pool and the listener, so it is destroyed after them: the listener goes
  // first, then the pool joins its threads, then the adapter.
  std::unique_ptr<TunAdapter> tun;
  if (config.tun) {
    TunAdapter::CreateResult created = TunAdapter::Create(kTunDeviceName, !switches.tun_no_route);
    if (!created.adapter) {
      return Failure(created.error);
    }
    tun = std::move(created.adapter);
  }

  ConnectionPool connections(switches.stall);
  if (!connections.valid()) {
    return Failure(std::string("cannot create an eventfd: ") + std::strerror(errno));
  }

  // Left empty by no_listen, in which case the port is never opened; a delay of 0 opens it on the
  // first pass.
  std::optional<Clock::time_point> listen_at;
  if (!switches.no_listen) {
    listen_at = start + std::chrono::milliseconds(switches.listen_after_ms);
  }
  std::optional<Clock::time_point> exit_at;
  if (switches.exit_after_ms) {
    exit_at = start + std::chrono::milliseconds(*switches.exit_after_ms);
  }

  ScopedFd listener;
  for (;;) {
    if (listen_at && !listener.valid() && Clock::now() >= *listen_at) {
      ListenResult opened = Listen(config.mixed_port, switches.listen_any);
      if (!opened.fd.valid()) {
        return Failure(opened.error);
      }
      listener = std::move(opened.fd);
    }
    if (exit_at && Clock::now() >= *exit_at) {
      return Failure("exiting after " + std::to_string(*switches.exit_after_ms) + " ms as " +
                     kRunSwitchVariable + " asks");
    }

    // With 200 ms until listening and 500 until exit, the nearer one wins; -1 means no deadline
    // and lets poll block.
    int timeout_ms = -1;
    if (listen_at && !listener.valid()) {
      timeout_ms = MillisecondsUntil(*listen_at);
    }
    if (exit_at) {
      const int until_exit = MillisecondsUntil(*exit_at);
      timeout_ms = timeout_ms < 0 ? until_exit : std::min(timeout_ms, until_exit);
    }

    // The slots keep fixed indexes: poll skips a negative descriptor and leaves its revents 0, so
    // tun is used below only when it exists.
    std::vector<pollfd> fds = {pollfd{signals.get(), POLLIN, 0},
                               pollfd{listener.get(), POLLIN, 0},
                               pollfd{tun ? tun->fd() : -1, POLLIN, 0}};
    if (::poll(fds.data(), fds.size(), timeout_ms) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return Failure(std::string("poll failed: ") + std::strerror(errno));
    }
    if (fds[0].revents != 0) {
      return {0, ""};  // the pool joins its threads, then the adapter goes with its descriptor
    }
    if (fds[1].revents != 0) {
      // The listener is non-blocking, so a client gone since the poll does not block the loop; a
      // failed accept is skipped.
      ScopedFd client(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (client.valid()) {
        connections.Serve(std::move(client));
      }
    }
    if (fds[2].revents != 0) {
      tun->DropPendingPackets();
    }
  }
}

}  // namespace ferrowyn::standin
