#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "native/platform/linux/scoped_fd.h"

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

  uint16_t port() const { return port_; }

 private:
  void Serve();
  void Relay(int client, int server);

  uint16_t target_port_;
  Mode mode_;
  ScopedFd listener_;
  ScopedFd stop_;  // eventfd
  uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace ferrowyn::testing
