/*
 * Implements the tests' TCP sockets with the POSIX socket calls. Each object owns one descriptor,
 * with -1 meaning none, and a failed setup step closes it, so callers check valid() instead of
 * catching errors. Addresses and ports arrive in host order and are converted just before each
 * system call.
 */
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "native/platform/tests/test_network.h"

namespace ferrowyn::testing {

TestTcpSocket::TestTcpSocket(uint32_t address, uint16_t port, bool listening)
    : socket_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(address);
  where.sin_port = htons(port);
  const int fd = static_cast<int>(socket_);
  // The conditions run from left to right and stop at the first failure, so bind never sees a bad
  // descriptor and listen runs only on a bound socket.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
      (listening && listen(fd, 4) != 0)) {
    Close();
  }
}

// The source is left with -1, so its destructor doesn't close the descriptor that moved here.
TestTcpSocket::TestTcpSocket(TestTcpSocket&& other) noexcept
    : socket_(std::exchange(other.socket_, -1)) {}

TestTcpSocket& TestTcpSocket::operator=(TestTcpSocket&& other) noexcept {
  // Without this check a self-move would close the very descriptor it is meant to keep.
  if (this != &other) {
    Close();
    socket_ = std::exchange(other.socket_, -1);
  }
  return *this;
}

TestTcpSocket::~TestTcpSocket() { Close(); }

TestTcpSocket TestTcpSocket::ConnectToLoopback(uint16_t port) {
  TestTcpSocket connection(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(kLoopbackAddress);
  where.sin_port = htons(port);
  if (connection.valid() && connect(static_cast<int>(connection.socket_),
                                    reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
    connection.Close();
  }
  return connection;
}

TestTcpSocket TestTcpSocket::Accept() const {
  if (!valid()) return TestTcpSocket(-1);
  return TestTcpSocket(accept4(static_cast<int>(socket_), nullptr, nullptr, SOCK_CLOEXEC));
}

bool TestTcpSocket::SendAll(const char* data, size_t size) const {
  // send may take only part of the data, so the rest is offered again until nothing is left.
  // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE could end the test
  // process.
  while (size > 0) {
    const ssize_t sent = send(static_cast<int>(socket_), data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

long TestTcpSocket::Receive(char* buffer, size_t size) const {
  return recv(static_cast<int>(socket_), buffer, size, 0);
}

int WaitReadable(std::initializer_list<const TestTcpSocket*> sockets, int timeout_ms) {
  std::vector<pollfd> fds;
  for (const TestTcpSocket* s : sockets) fds.push_back({static_cast<int>(s->socket_), POLLIN, 0});
  const int ready = poll(fds.data(), fds.size(), timeout_ms);
  if (ready < 0) return -1;
  int bits = 0;
  for (size_t i = 0; i < fds.size(); ++i) {
    // Any event counts, since poll also reports hang-ups and errors that were not asked for. With
    // the first and third sockets ready the result is 1 | 4 = 5.
    if (fds[i].revents != 0) bits |= 1 << i;
  }
  return bits;
}

bool TestTcpSocket::valid() const { return socket_ >= 0; }

// Asks the system for the bound port, so a socket made with port 0 gives the number that was
// really chosen.
uint16_t TestTcpSocket::port() const {
  sockaddr_in where{};
  socklen_t length = sizeof where;
  if (!valid() ||
      getsockname(static_cast<int>(socket_), reinterpret_cast<sockaddr*>(&where), &length) != 0) {
    return 0;
  }
  return ntohs(where.sin_port);
}

void TestTcpSocket::Close() {
  if (valid()) close(static_cast<int>(socket_));
  // Makes a repeated Close, such as the destructor's after an explicit one, do nothing.
  socket_ = -1;
}

LoopbackAdapter SystemLoopbackAdapter() { return {"lo", if_nametoindex("lo")}; }

}  // namespace ferrowyn::testing
