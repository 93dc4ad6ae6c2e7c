#pragma once

#include <cstdint>
#include <string>

namespace ferrowyn::testing {

// A TCP socket of the test's own on IPv4 address:port (host order; port 0: any free one),
// listening when asked. Closed when destroyed.
class TestTcpSocket {
 public:
  TestTcpSocket(uint32_t address, uint16_t port, bool listening);
  TestTcpSocket(const TestTcpSocket&) = delete;
  TestTcpSocket& operator=(const TestTcpSocket&) = delete;
  ~TestTcpSocket();

  bool valid() const;
  uint16_t port() const;
  void Close();

 private:
  intptr_t socket_;
};

inline constexpr uint32_t kLoopbackAddress = 0x7F000001;  // 127.0.0.1
inline constexpr uint32_t kAnyAddress = 0;

// The loopback adapter as the system's own name lookup gives it (not through LocalNetwork).
struct LoopbackAdapter {
  std::string name;
  uint32_t index = 0;
};
LoopbackAdapter SystemLoopbackAdapter();

}  // namespace ferrowyn::testing
