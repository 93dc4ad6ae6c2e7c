// Winsock and IP Helper need their headers before windows.h's own.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <netioapi.h>
// clang-format on

#include <utility>
#include <vector>

#include "native/platform/tests/test_network.h"
#include "native/platform/win32/wide_string_win32.h"

namespace ferrowyn::testing {
namespace {

// Starts Winsock 2.2 once per process, on first use, and remembers whether that worked. Both
// places that create a socket ask here first, because socket calls fail before WSAStartup. Winsock
// then stays up until the process ends, so no socket has to track it.
bool WinsockReady() {
  static const bool ready = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

}  // namespace

TestTcpSocket::TestTcpSocket(uint32_t address, uint16_t port, bool listening)
    : socket_(static_cast<intptr_t>(WinsockReady() ? ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)
                                                   : INVALID_SOCKET)) {
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(address);
  where.sin_port = htons(port);
  const auto s = static_cast<SOCKET>(socket_);
  // Exclusive, as the system's own probe binds: no other socket may share the port.
  BOOL exclusive = TRUE;
  // The exclusive option has to be set before bind to have an effect on it. A failure at any step
  // closes the socket, which leaves valid() false.
  if (s == INVALID_SOCKET ||
      setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                 sizeof exclusive) != 0 ||
      bind(s, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
      (listening && listen(s, 4) != 0)) {
    Close();
  }
}

// Ownership moves with the handle: the source keeps INVALID_SOCKET, so only one object closes it.
TestTcpSocket::TestTcpSocket(TestTcpSocket&& other) noexcept
    : socket_(std::exchange(other.socket_, static_cast<intptr_t>(INVALID_SOCKET))) {}

TestTcpSocket& TestTcpSocket::operator=(TestTcpSocket&& other) noexcept {
  // Close would otherwise destroy the handle of an object moved onto itself.
  if (this != &other) {
    Close();
    socket_ = std::exchange(other.socket_, static_cast<intptr_t>(INVALID_SOCKET));
  }
  return *this;
}

TestTcpSocket::~TestTcpSocket() { Close(); }

TestTcpSocket TestTcpSocket::ConnectToLoopback(uint16_t port) {
  TestTcpSocket connection(static_cast<intptr_t>(
      WinsockReady() ? ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP) : INVALID_SOCKET));
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(kLoopbackAddress);
  where.sin_port = htons(port);
  // A refused connection closes the socket, so the caller gets an invalid object instead of an
  // unconnected one.
  if (connection.valid() && connect(static_cast<SOCKET>(connection.socket_),
                                    reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
    connection.Close();
  }
  return connection;
}

TestTcpSocket TestTcpSocket::Accept() const {
  // Returns an object that owns nothing. A failing accept below gives INVALID_SOCKET as well, so
  // both cases look the same to the caller.
  if (!valid()) return TestTcpSocket(static_cast<intptr_t>(INVALID_SOCKET));
  return TestTcpSocket(
      static_cast<intptr_t>(accept(static_cast<SOCKET>(socket_), nullptr, nullptr)));
}

bool TestTcpSocket::SendAll(const char* data, size_t size) const {
  // One send may take fewer bytes than offered; data and size move on by what was sent until size
  // reaches 0. An empty buffer succeeds without any call.
  while (size > 0) {
    const int sent = send(static_cast<SOCKET>(socket_), data, static_cast<int>(size), 0);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

long TestTcpSocket::Receive(char* buffer, size_t size) const {
  return recv(static_cast<SOCKET>(socket_), buffer, static_cast<int>(size), 0);
}

int WaitReadable(std::initializer_list<const TestTcpSocket*> sockets, int timeout_ms) {
  std::vector<WSAPOLLFD> fds;
  for (const TestTcpSocket* s : sockets) {
    // POLLRDNORM asks for ordinary data only. The end of the peer's connection is reported as
    // POLLHUP without being asked for.
    fds.push_back({static_cast<SOCKET>(s->socket_), POLLRDNORM, 0});
  }
  const int ready = WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeout_ms);
  if (ready == SOCKET_ERROR) return -1;
  int bits = 0;
  for (size_t i = 0; i < fds.size(); ++i) {
    // The bit follows the socket's position in the list, whatever the event was: with only the
    // second of two sockets ready the result is 2.
    if (fds[i].revents != 0) bits |= 1 << i;
  }
  return bits;
}

// SOCKET is unsigned, so a test for a negative value would not fit; the stored number is converted
// back and compared with INVALID_SOCKET.
bool TestTcpSocket::valid() const { return static_cast<SOCKET>(socket_) != INVALID_SOCKET; }

// Reads the port from the system rather than from the constructor's argument, which may have been
// 0 for any free port. An invalid or unbound socket gives 0.
uint16_t TestTcpSocket::port() const {
  sockaddr_in where{};
  int length = sizeof where;
  if (!valid() || getsockname(static_cast<SOCKET>(socket_), reinterpret_cast<sockaddr*>(&where),
                              &length) != 0) {
    return 0;
  }
  return ntohs(where.sin_port);
}

void TestTcpSocket::Close() {
  if (valid()) closesocket(static_cast<SOCKET>(socket_));
  // Marks the handle as gone, so that the destructor does not close it a second time.
  socket_ = static_cast<intptr_t>(INVALID_SOCKET);
}

LoopbackAdapter SystemLoopbackAdapter() {
  // The older route lookup names the interface; its alias is the name users see.
  DWORD index = 0;
  if (GetBestInterface(htonl(kLoopbackAddress), &index) != NO_ERROR) return {};
  NET_LUID luid{};
  wchar_t alias[NDIS_IF_MAX_STRING_SIZE + 1] = {};
  // The alias lookup takes a LUID, not an index, so the index is converted first. The buffer has
  // one element more than the longest name, for the terminating null.
  if (ConvertInterfaceIndexToLuid(index, &luid) != NO_ERROR ||
      ConvertInterfaceLuidToAlias(&luid, alias, NDIS_IF_MAX_STRING_SIZE + 1) != NO_ERROR) {
    return {};
  }
  return {Narrow(alias), index};
}

}  // namespace ferrowyn::testing
