/*
 * Serves one SOCKS5 client: greeting, CONNECT request, reply, then a two-way relay. ServeSocks5
 * takes the client's bytes through the reader in strict wire order, while answers go straight to
 * the client descriptor. The destination becomes text for ConnectTcp, whose error is mapped to a
 * reply code. Bytes the reader has already buffered beyond the request must reach the remote side
 * before Relay takes over the two raw descriptors.
 */
#include "tools/mihomo-standin/socks5_proxy.h"

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "tools/mihomo-standin/socket_io.h"

namespace ferrowyn::standin {
namespace {

constexpr uint8_t kVersion = 5;
constexpr uint8_t kNoAuthentication = 0x00;
constexpr uint8_t kNoAcceptableMethod = 0xFF;
constexpr uint8_t kCommandConnect = 0x01;
constexpr uint8_t kAddressIpv4 = 0x01;
constexpr uint8_t kAddressDomain = 0x03;
constexpr uint8_t kAddressIpv6 = 0x04;

enum Reply : uint8_t {
  kSucceeded = 0x00,
  kGeneralFailure = 0x01,
  kNetworkUnreachable = 0x03,
  kHostUnreachable = 0x04,
  kConnectionRefused = 0x05,
  kTtlExpired = 0x06,
  kCommandNotSupported = 0x07,
  kAddressTypeNotSupported = 0x08,
};

// The cast goes through an unsigned type because char may be signed: a length byte of 200 could
// otherwise read as -56.
uint8_t Byte(const std::string& bytes, size_t index) { return static_cast<uint8_t>(bytes[index]); }

bool SendReply(int client_fd, Reply reply, int stop_fd) {
  // The bound address is not meaningful to clients of a local proxy; send 0.0.0.0:0.
  const std::array<char, 10> message = {static_cast<char>(kVersion), static_cast<char>(reply), 0,
                                        static_cast<char>(kAddressIpv4), 0, 0, 0, 0, 0, 0};
  return SendAll(client_fd, std::string_view(message.data(), message.size()), stop_fd);
}

Reply ReplyFor(ConnectError error) {
  switch (error) {
    case ConnectError::kNone:
      return kSucceeded;
    case ConnectError::kResolve:
      return kHostUnreachable;
    case ConnectError::kRefused:
      return kConnectionRefused;
    case ConnectError::kUnreachable:
      return kNetworkUnreachable;
    case ConnectError::kTimedOut:
      return kTtlExpired;
    // ServeSocks5 returns before it maps kStopped, so from there only kOther ends in the general
    // code.
    case ConnectError::kStopped:
    case ConnectError::kOther:
      break;
  }
  return kGeneralFailure;
}

// The destination host as text: a dotted or bracket-free IPv6 address, or the domain name.
std::optional<std::string> ReadHost(ClientReader& reader, uint8_t address_type) {
  if (address_type == kAddressDomain) {
    const std::optional<std::string> length = reader.ReadExact(1);
    // The length is a single byte, so a name has 1 to 255 bytes; zero is refused.
    if (!length || Byte(*length, 0) == 0) {
      return std::nullopt;
    }
    return reader.ReadExact(Byte(*length, 0));
  }
  // The caller has already limited address_type to three values, so what is not IPv4 here is IPv6.
  const int family = address_type == kAddressIpv4 ? AF_INET : AF_INET6;
  const std::optional<std::string> raw = reader.ReadExact(family == AF_INET ? 4 : 16);
  if (!raw) {
    return std::nullopt;
  }
  std::array<char, INET6_ADDRSTRLEN> text{};
  if (::inet_ntop(family, raw->data(), text.data(), text.size()) == nullptr) {
    return std::nullopt;
  }
  return std::string(text.data());
}

}  // namespace

void ServeSocks5(ClientReader& reader, int client_fd, int stop_fd) {
  const std::optional<std::string> greeting = reader.ReadExact(2);
  if (!greeting || Byte(*greeting, 0) != kVersion) {
    return;
  }
  const std::optional<std::string> methods = reader.ReadExact(Byte(*greeting, 1));
  if (!methods) {
    return;
  }
  const bool no_auth_offered = methods->find(static_cast<char>(kNoAuthentication)) != std::string::npos;
  const std::array<char, 2> choice = {
      static_cast<char>(kVersion),
      static_cast<char>(no_auth_offered ? kNoAuthentication : kNoAcceptableMethod)};
  // A client that offers only other methods still gets the refusal, 05 FF, before the function
  // returns.
  if (!SendAll(client_fd, std::string_view(choice.data(), choice.size()), stop_fd) ||
      !no_auth_offered) {
    return;
  }

  const std::optional<std::string> request = reader.ReadExact(4);
  if (!request || Byte(*request, 0) != kVersion) {
    return;
  }
  const uint8_t address_type = Byte(*request, 3);
  // The address type decides how many bytes follow, so with an unknown type the rest of the
  // request cannot be read.
  if (address_type != kAddressIpv4 && address_type != kAddressDomain &&
      address_type != kAddressIpv6) {
    SendReply(client_fd, kAddressTypeNotSupported, stop_fd);
    return;
  }
  const std::optional<std::string> host = ReadHost(reader, address_type);
  const std::optional<std::string> port_bytes = reader.ReadExact(2);
  if (!host || !port_bytes) {
    return;
  }
  // Tested only after address and port, so the whole request is consumed before the refusal goes
  // out.
  if (Byte(*request, 1) != kCommandConnect) {
    SendReply(client_fd, kCommandNotSupported, stop_fd);
    return;
  }
  // The port arrives high byte first: 0x01 0xBB gives 1 * 256 + 187 = 443.
  const uint16_t port = static_cast<uint16_t>((Byte(*port_bytes, 0) << 8) | Byte(*port_bytes, 1));

  ConnectResult remote = ConnectTcp(*host, port, stop_fd);
  if (remote.error == ConnectError::kStopped) {
    return;
  }
  // The order of the tests matters: the reply goes out for success and failure alike, a failed
  // connect then stops here, and only a live remote gets the buffered bytes.
  if (!SendReply(client_fd, ReplyFor(remote.error), stop_fd) ||
      remote.error != ConnectError::kNone ||
      !SendAll(remote.fd.get(), reader.TakeBuffered(), stop_fd)) {
    return;
  }
  Relay(client_fd, remote.fd.get(), stop_fd);
}

}  // namespace ferrowyn::standin
