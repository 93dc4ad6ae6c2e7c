#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "native/platform/tests/test_network.h"

namespace ferrowyn::testing {

// An HTTP CONNECT proxy on 127.0.0.1 for one client at a time. Whatever host the client names,
// the tunnel leads to 127.0.0.1:target_port.
class TunnelProxy {
 public:
  enum class Mode { kTunnel, kNeverAnswer, kRefuse502 };

  TunnelProxy(uint16_t target_port, Mode mode);
  ~TunnelProxy();
  TunnelProxy(const TunnelProxy&) = delete;
  TunnelProxy& operator=(const TunnelProxy&) = delete;

  uint16_t port() const { return listener_.port(); }

 private:
  void Serve();
  void Relay(const TestTcpSocket& client, const TestTcpSocket& server);
  // Waits in short slices so that the destructor's stop is seen: the bits of WaitReadable,
  // or -1 once stopping or when the wait fails.
  int WaitUntilReadable(std::initializer_list<const TestTcpSocket*> sockets);

  uint16_t target_port_;
  Mode mode_;
  TestTcpSocket listener_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace ferrowyn::testing
