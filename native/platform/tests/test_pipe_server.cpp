/*
 * Runs a one-thread server on an abstract Unix socket: the constructor binds, listens and starts
 * Serve, which accepts a connection, sends the greeting byte if asked, and runs the handler before
 * it accepts the next. The destructor writes to the eventfd and joins the thread, so a handler
 * still running has to return first, for instance by way of WaitForStop.
 */
#include "native/platform/tests/test_pipe_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>

#include "native/platform/linux/unix_socket_linux.h"
#include "native/platform/pipe_greeting.h"

namespace ferrowyn::testing {

TestPipeServer::TestPipeServer(const std::string& name, bool greet, Handler handler)
    : greet_(greet),
      handler_(std::move(handler)),
      listener_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)),
      stop_(eventfd(0, EFD_CLOEXEC)) {
  sockaddr_un address;
  socklen_t length = 0;
  AbstractSocketAddress(name, address, length);
  bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), length);
  listen(listener_.get(), 4);
  thread_ = std::thread([this] { Serve(); });
}

TestPipeServer::~TestPipeServer() {
  const uint64_t one = 1;
  ssize_t ignored = write(stop_.get(), &one, sizeof one);
  (void)ignored;
  thread_.join();
}

void TestPipeServer::WaitForStop() {
  pollfd entry{stop_.get(), POLLIN, 0};
  poll(&entry, 1, -1);
}

std::string TestPipeServer::UniqueName() {
  static std::atomic<int> counter{0};
  return "Ferrowyn.Test." + std::to_string(getpid()) + "." + std::to_string(counter++);
}

void TestPipeServer::Serve() {
  for (;;) {
    pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    // Nothing reads the eventfd, so once written it stays readable for this poll and for
    // WaitForStop alike.
    if (poll(fds, 2, -1) < 0 || fds[1].revents != 0) {
      return;
    }
    ScopedFd client(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.valid()) {
      continue;
    }
    if (greet_) {
      const uint8_t greeting = kPipeGreeting;
      send(client.get(), &greeting, 1, MSG_NOSIGNAL);
    }
    handler_(*this, client.get());
  }
}

}  // namespace ferrowyn::testing
