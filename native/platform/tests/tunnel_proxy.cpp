#include "native/platform/tests/tunnel_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace ferrowyn::testing {
namespace {

bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) {
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

TunnelProxy::TunnelProxy(uint16_t target_port, Mode mode)
    : target_port_(target_port),
      mode_(mode),
      listener_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)),
      stop_(eventfd(0, EFD_CLOEXEC)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener_.get(), 8);
  socklen_t length = sizeof address;
  getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

TunnelProxy::~TunnelProxy() {
  const uint64_t one = 1;
  ssize_t ignored = write(stop_.get(), &one, sizeof one);
  (void)ignored;
  thread_.join();
}

void TunnelProxy::Serve() {
  for (;;) {
    pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 || fds[1].revents != 0) {
      return;
    }
    ScopedFd client(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.valid()) {
      continue;
    }
    // Read the CONNECT request up to the blank line.
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && recv(client.get(), &c, 1, 0) == 1) {
      head += c;
    }
    if (mode_ == Mode::kNeverAnswer) {
      pollfd wait[2] = {{client.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
      poll(wait, 2, -1);  // until the client gives up or the test ends
      if (wait[1].revents != 0) {
        return;
      }
      continue;
    }
    if (mode_ == Mode::kRefuse502 || head.rfind("CONNECT ", 0) != 0) {
      const std::string reply = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
      SendAll(client.get(), reply.data(), reply.size());
      continue;
    }
    ScopedFd server(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(target_port_);
    if (connect(server.get(), reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
      continue;
    }
    const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
    SendAll(client.get(), established.data(), established.size());
    Relay(client.get(), server.get());
  }
}

void TunnelProxy::Relay(int client, int server) {
  char buffer[16384];
  for (;;) {
    pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    if (poll(fds, 3, -1) < 0 || fds[2].revents != 0) {
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) {
        continue;
      }
      const ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, 0);
      if (n <= 0 || !SendAll(i == 0 ? server : client, buffer, static_cast<size_t>(n))) {
        return;
      }
    }
  }
}

}  // namespace ferrowyn::testing
