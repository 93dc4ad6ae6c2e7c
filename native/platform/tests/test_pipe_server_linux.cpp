/*
 * Implements the test server over an abstract Unix stream socket, with one thread that takes
 * connections in turn. Backend listens before it starts the thread, so a client may connect as
 * soon as the constructor returns and then waits in the backlog until Serve accepts it. The
 * handler works on a SocketStream that borrows the accepted descriptor, which is closed when that
 * round of the loop ends. Destruction writes to the eventfd, which wakes both poll calls, and
 * joins the thread.
 */
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "native/platform/linux/scoped_fd.h"
#include "native/platform/linux/unix_socket_linux.h"
#include "native/platform/pipe_greeting.h"
#include "native/platform/tests/test_pipe_server.h"

namespace ferrowyn::testing {
namespace {

class SocketStream final : public TestPipeServer::Stream {
 public:
  explicit SocketStream(int fd) : fd_(fd) {}
  bool ReadExactly(void* data, size_t size) override {
    // MSG_WAITALL makes recv wait for the full size; a peer that closes early leaves a shorter
    // count and an error gives -1, so both come back as false.
    return recv(fd_, data, size, MSG_WAITALL) == static_cast<ssize_t>(size);
  }
  // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would end
  // the test program.
  void Send(const void* data, size_t size) override { send(fd_, data, size, MSG_NOSIGNAL); }

 private:
  int fd_;
};

}  // namespace

struct TestPipeServer::Backend {
  Backend(TestPipeServer& owner, const std::string& name, bool take_clients, Handler handler)
      : owner_(owner),
        greet_(take_clients),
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

  void Serve() {
    for (;;) {
      pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
      // The stop is looked at before the listener, so a client still queued at shutdown is not
      // accepted.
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
      SocketStream stream(client.get());
      handler_(owner_, stream);
    }
  }

  TestPipeServer& owner_;
  bool greet_;
  Handler handler_;
  ScopedFd listener_;
  ScopedFd stop_;  // eventfd
  std::thread thread_;
};

TestPipeServer::TestPipeServer(const std::string& name, bool take_clients, Handler handler)
    : backend_(std::make_unique<Backend>(*this, name, take_clients, std::move(handler))) {}

TestPipeServer::~TestPipeServer() {
  const uint64_t one = 1;
  ssize_t ignored = write(backend_->stop_.get(), &one, sizeof one);
  (void)ignored;
  backend_->thread_.join();
}

void TestPipeServer::WaitForStop() {
  pollfd entry{backend_->stop_.get(), POLLIN, 0};
  poll(&entry, 1, -1);
}

std::string TestPipeServer::UniqueName() {
  static std::atomic<int> counter{0};
  return "Ferrowyn.Test." + std::to_string(getpid()) + "." + std::to_string(counter++);
}

}  // namespace ferrowyn::testing
