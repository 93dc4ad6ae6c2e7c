/*
 * Runs a small CONNECT proxy on one thread: Serve accepts a client, reads its request head, then
 * by mode stays silent, answers 502 or connects to the target port and lets Relay copy bytes both
 * ways. Waits for a new client or for tunnel data go through WaitUntilReadable, which looks at the
 * stop flag between slices of 20 ms, so the destructor sets the flag and joins.
 */
#include "native/platform/tests/tunnel_proxy.h"

#include <string>

namespace ferrowyn::testing {

TunnelProxy::TunnelProxy(uint16_t target_port, Mode mode)
    : target_port_(target_port),
      mode_(mode),
      listener_(kLoopbackAddress, 0, true),
      thread_([this] { Serve(); }) {}

TunnelProxy::~TunnelProxy() {
  stopping_ = true;
  thread_.join();
}

int TunnelProxy::WaitUntilReadable(std::initializer_list<const TestTcpSocket*> sockets) {
  constexpr int kSliceMs = 20;
  while (!stopping_) {
    const int ready = WaitReadable(sockets, kSliceMs);
    if (ready != 0) return ready;
  }
  return -1;
}

void TunnelProxy::Serve() {
  while (WaitUntilReadable({&listener_}) > 0) {
    const TestTcpSocket client = listener_.Accept();
    if (!client.valid()) continue;
    // Read the CONNECT request up to the blank line.
    std::string head;
    char c;
    // Reading one byte at a time leaves what follows the blank line in the socket, where Relay
    // finds it as tunnel data.
    while (head.find("\r\n\r\n") == std::string::npos && client.Receive(&c, 1) == 1) {
      head += c;
    }
    if (mode_ == Mode::kNeverAnswer) {
      // Until the client gives up or the test ends.
      if (WaitUntilReadable({&client}) < 0) return;
      continue;
    }
    if (mode_ == Mode::kRefuse502 || head.rfind("CONNECT ", 0) != 0) {
      const std::string reply = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
      client.SendAll(reply.data(), reply.size());
      continue;
    }
    const TestTcpSocket server = TestTcpSocket::ConnectToLoopback(target_port_);
    if (!server.valid()) continue;
    const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
    client.SendAll(established.data(), established.size());
    Relay(client, server);
  }
}

void TunnelProxy::Relay(const TestTcpSocket& client, const TestTcpSocket& server) {
  char buffer[16384];
  for (;;) {
    const int ready = WaitUntilReadable({&client, &server});
    if (ready < 0) return;
    for (int i = 0; i < 2; ++i) {
      // Bit 0 stands for the client and bit 1 for the server, so a value of 3 serves both
      // directions in one round.
      if ((ready & (1 << i)) == 0) continue;
      const TestTcpSocket& from = i == 0 ? client : server;
      const TestTcpSocket& to = i == 0 ? server : client;
      const long n = from.Receive(buffer, sizeof buffer);
      // An end or error on either side ends the relay in both directions.
      if (n <= 0 || !to.SendAll(buffer, static_cast<size_t>(n))) return;
    }
  }
}

}  // namespace ferrowyn::testing
