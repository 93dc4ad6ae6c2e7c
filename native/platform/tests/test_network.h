#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace ferrowyn::testing {

// A TCP socket of the test's own on IPv4 address:port (host order; port 0: any free one),
// listening when asked, or a connection of the tests' own servers and proxies (blocking).
// Closed when destroyed.
class TestTcpSocket {
 public:
  TestTcpSocket(uint32_t address, uint16_t port, bool listening);
  TestTcpSocket(TestTcpSocket&& other) noexcept;
  TestTcpSocket& operator=(TestTcpSocket&& other) noexcept;
  TestTcpSocket(const TestTcpSocket&) = delete;
  TestTcpSocket& operator=(const TestTcpSocket&) = delete;
  ~TestTcpSocket();

  // A connection to 127.0.0.1:port; invalid when nobody takes it.
  static TestTcpSocket ConnectToLoopback(uint16_t port);
  // The next client of a listening socket; invalid on failure.
  TestTcpSocket Accept() const;

  bool valid() const;
  uint16_t port() const;
  bool SendAll(const char* data, size_t size) const;
  // What arrived, up to size bytes: the count, 0 when the peer has ended, < 0 on failure.
  long Receive(char* buffer, size_t size) const;
  void Close();

 private:
  explicit TestTcpSocket(intptr_t adopted) : socket_(adopted) {}
  friend int WaitReadable(std::initializer_list<const TestTcpSocket*>, int);

  intptr_t socket_;
};

// Which sockets have something to read (or their peer has ended) within timeout_ms: bit i for
// the i-th socket; 0 when none does in time, -1 when the wait fails.
int WaitReadable(std::initializer_list<const TestTcpSocket*> sockets, int timeout_ms);

inline constexpr uint32_t kLoopbackAddress = 0x7F000001;  // 127.0.0.1
inline constexpr uint32_t kAnyAddress = 0;

// The loopback adapter as the system's own name lookup gives it (not through LocalNetwork).
struct LoopbackAdapter {
  std::string name;
  uint32_t index = 0;
};
LoopbackAdapter SystemLoopbackAdapter();

}  // namespace ferrowyn::testing
