#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "native/platform/tests/test_network.h"

namespace ferrowyn::testing {

TestTcpSocket::TestTcpSocket(uint32_t address, uint16_t port, bool listening)
    : socket_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(address);
  where.sin_port = htons(port);
  const int fd = static_cast<int>(socket_);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
      (listening && listen(fd, 4) != 0)) {
    Close();
  }
}

TestTcpSocket::~TestTcpSocket() { Close(); }

bool TestTcpSocket::valid() const { return socket_ >= 0; }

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
  socket_ = -1;
}

LoopbackAdapter SystemLoopbackAdapter() { return {"lo", if_nametoindex("lo")}; }

}  // namespace ferrowyn::testing
