#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "native/engine/tun_protocol.h"

namespace ferrowyn {

// The service's answer to one TunRequest.
//
// Wire layout (272 bytes, numbers little-endian):
//   0 magic  4 error  8 state  12 port  16 message[256]
struct TunReply {
  uint32_t magic = kTunMagic;
  uint32_t error = 0;                  // a Windows error number; 0 when the request was carried out
  uint32_t state = 0;                  // a TunReplyState
  uint32_t port = 0;                   // the service's mihomo mixed port while connected
  std::array<uint8_t, 256> message{};  // NUL-terminated UTF-8; empty except with 170 and 1201

  friend bool operator==(const TunReply&, const TunReply&) = default;
};

using TunReplyBytes = std::array<uint8_t, kTunReplySize>;

TunReplyBytes EncodeTunReply(const TunReply& reply);
// Every 272-byte string decodes (and encodes back to the same bytes); any other length does not.
std::optional<TunReply> DecodeTunReply(std::span<const uint8_t> bytes);

// The reply the client reports for a failed exchange: the error, state Error, port 0 and an
// all-zero message.
TunReply FailureTunReply(uint32_t error);

// The client's checks of a received reply: the magic, a state of at most Error, a port in
// 1..65535 when Connected, and a NUL within the message.
bool TunReplyPassesChecks(const TunReply& reply);

// The message up to its NUL (the whole field when there is none).
std::string_view TunReplyMessage(const TunReply& reply);

}  // namespace ferrowyn
