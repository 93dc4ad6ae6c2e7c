/*
 * Picks the protocol of one mixed-port client from its first byte and hands the connection to the
 * matching handler.
 */
#include "tools/mihomo-standin/proxy_session.h"

#include "tools/mihomo-standin/client_reader.h"
#include "tools/mihomo-standin/http_proxy.h"
#include "tools/mihomo-standin/socket_io.h"
#include "tools/mihomo-standin/socks5_proxy.h"

namespace ferrowyn::standin {
namespace {

constexpr char kSocksVersion = 5;

}  // namespace

void ServeProxyConnection(ScopedFd client, int stop_fd, bool stall) {
  if (stall) {
    DrainUntilClosed(client.get(), stop_fd);
    return;
  }
  // The handler gets this same reader, since bytes it has already taken from the socket cannot be
  // read there again.
  ClientReader reader(client.get(), stop_fd);
  const std::optional<char> first = reader.Peek();
  if (!first) {
    return;
  }
  if (*first == kSocksVersion) {
    ServeSocks5(reader, client.get(), stop_fd);
  } else {
    ServeHttpProxy(reader, client.get(), stop_fd);
  }
}

}  // namespace ferrowyn::standin
