/*
 * Answers questions about the local network: which loopback port can be bound, whether a process
 * listens on a port, which index a named adapter has, and which interface a route uses. Each call
 * asks the system anew and caches no answer; only the outcome of starting Winsock is kept. Table
 * and adapter data arrive as raw byte buffers that are read in place, so a buffer must outlive the
 * pointers into it.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
// iphlpapi.h and netioapi.h need the Winsock types first.
#include <iphlpapi.h>
#include <netioapi.h>

#include <optional>
#include <string>
#include <vector>

#include "native/platform/local_network.h"
#include "native/platform/win32/adapter_list_win32.h"
#include "native/platform/win32/scoped_handle_win32.h"
#include "native/platform/win32/wide_string_win32.h"

namespace ferrowyn {
namespace {

// Winsock is started once for the program and never stopped: sockets may be used until exit.
bool WinsockReady() {
  // A static initialiser runs once even when several threads arrive together, and a failed start
  // is remembered as well, not retried.
  static const bool ready = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

class ScopedSocket {
 public:
  explicit ScopedSocket(SOCKET s) : socket_(s) {}
  ScopedSocket(const ScopedSocket&) = delete;
  ScopedSocket& operator=(const ScopedSocket&) = delete;
  ~ScopedSocket() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
  }
  SOCKET get() const { return socket_; }

 private:
  SOCKET socket_;
};

// Binds 127.0.0.1:port exclusively (no other socket may share it) and reports the bound port.
OsResult<uint16_t> BoundLoopbackPort(uint16_t port) {
  using Result = OsResult<uint16_t>;
  // Child processes do not inherit the socket, so none of them can keep the port bound after the
  // probe closes.
  ScopedSocket probe(WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                WSA_FLAG_NO_HANDLE_INHERIT));
  if (probe.get() == INVALID_SOCKET) return Result::Fail(static_cast<uint32_t>(WSAGetLastError()));
  // The option has to be set before bind, because it governs how the address is claimed.
  BOOL exclusive = TRUE;
  setsockopt(probe.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
             sizeof exclusive);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (bind(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return Result::Fail(static_cast<uint32_t>(WSAGetLastError()));
  }
  int length = sizeof address;
  // With port 0 the system picks a free port at bind, and only this call reveals which. The probe
  // closes on return, so the caller receives a number, not a held port.
  if (getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return Result::Fail(static_cast<uint32_t>(WSAGetLastError()));
  }
  return Result::Ok(ntohs(address.sin_port));
}

// The IPv4 listener table with each row's owning process.
OsResult<std::vector<unsigned char>> ListenerTable() {
  using Result = OsResult<std::vector<unsigned char>>;
  std::vector<unsigned char> table(16 * 1024);
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD size = static_cast<DWORD>(table.size());
    const DWORD status = GetExtendedTcpTable(table.data(), &size, FALSE, AF_INET,
                                             TCP_TABLE_OWNER_PID_LISTENER, 0);
    if (status == NO_ERROR) return Result::Ok(std::move(table));
    if (status != ERROR_INSUFFICIENT_BUFFER) return Result::Fail(status);
    // The failed call left the needed size here. If 20000 bytes are needed, the first try with
    // 16384 fails and the second has 24096, which leaves room for new rows.
    table.resize(size + 4096);  // the table may grow between the two calls
  }
  return Result::Fail(win::kInsufficientBuffer);
}

class Win32LocalNetwork final : public LocalNetwork {
 public:
  OsResult<uint16_t> LoopbackPort(uint16_t preferred) override {
    if (!WinsockReady()) return OsResult<uint16_t>::Fail(win::kNotSupported);
    if (preferred != 0) {
      // Any failure to bind the preferred port, not just one already in use, falls through to a
      // port of the system's choice.
      if (auto bound = BoundLoopbackPort(preferred)) return bound;
    }
    return BoundLoopbackPort(0);
  }

  OsResult<bool> ListenerOwnedBy(uint32_t process_id, uint16_t port) override {
    // A process that has ended owns nothing, and its id may already name another.
    ScopedHandle process(OpenProcess(SYNCHRONIZE, FALSE, process_id));
    if (!process || WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) {
      return OsResult<bool>::Fail(win::kInvalidParameter);
    }
    auto table = ListenerTable();
    if (!table) return OsResult<bool>::Fail(table.error());
    const auto* rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table->data());
    for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
      const MIB_TCPROW_OWNER_PID& row = rows->table[i];
      if (row.dwState == MIB_TCP_STATE_LISTEN && row.dwLocalAddr == htonl(INADDR_LOOPBACK) &&
          ntohs(static_cast<u_short>(row.dwLocalPort)) == port && row.dwOwningPid == process_id) {
        return OsResult<bool>::Ok(true);
      }
    }
    return OsResult<bool>::Ok(false);
  }

  OsResult<uint32_t> AdapterIndexIfUp(const std::string& name) override {
    using Result = OsResult<uint32_t>;
    const auto list = ReadAdapterList([](IP_ADAPTER_ADDRESSES* buffer, ULONG* size) {
      // Both address families are asked for, since an adapter without IPv4 is still found and
      // reported by its IPv6 index.
      return GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, buffer, size);
    });
    if (!list) return Result::Fail(list.error());
    const std::optional<uint32_t> index = LastUpAdapterIndex(
        reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(list->data()), Widen(name));
    return index ? Result::Ok(*index) : Result::Fail(win::kNotFound);
  }

  OsResult<uint32_t> BestRouteInterface(const std::string& ipv4) override {
    using Result = OsResult<uint32_t>;
    SOCKADDR_INET destination{};
    destination.Ipv4.sin_family = AF_INET;
    // InetPtonW returns 1 only for a well-formed dotted address, so host names and IPv6 text are
    // refused.
    if (ipv4.empty() || InetPtonW(AF_INET, Widen(ipv4).c_str(), &destination.Ipv4.sin_addr) != 1) {
      return Result::Fail(win::kInvalidParameter);
    }
    MIB_IPFORWARD_ROW2 route{};
    SOCKADDR_INET source{};
    // The call also requires a place for the source address it would choose; only the route's
    // interface is used.
    const DWORD status = GetBestRoute2(nullptr, 0, nullptr, &destination, 0, &route, &source);
    // Both errors mean that no route leads to the destination, so callers get one code for them;
    // other errors pass through unchanged.
    if (status == ERROR_NOT_FOUND || status == ERROR_HOST_UNREACHABLE) {
      return Result::Fail(win::kNetworkUnreachable);
    }
    if (status != NO_ERROR) return Result::Fail(status);
    return Result::Ok(route.InterfaceIndex);
  }
};

}  // namespace

LocalNetwork& SystemLocalNetwork() {
  static Win32LocalNetwork network;
  return network;
}

}  // namespace ferrowyn
