#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "native/engine/tun_protocol.h"

namespace ferrowyn {

// The runner's request to the TUN service. Text fields hold UTF-8 bytes ended by a NUL inside
// the field. A default-constructed request is the empty request: the magic, Status, zero
// elsewhere.
//
// Wire layout (880 bytes, numbers little-endian):
//   0 magic  4 command  8 port  12 global_routing  16 address[256]  272 uuid[64]  336 sni[256]
//   592 public_key[128]  720 short_id[64]  784 fingerprint[32]  816 flow[64]
struct TunRequest {
  uint32_t magic = kTunMagic;
  uint32_t command = static_cast<uint32_t>(TunCommand::kStatus);
  uint32_t port = 0;            // Connect only
  uint32_t global_routing = 0;  // 1 "global", 0 "smart"; Connect only
  std::array<uint8_t, 256> address{};
  std::array<uint8_t, 64> uuid{};
  std::array<uint8_t, 256> sni{};
  std::array<uint8_t, 128> public_key{};
  std::array<uint8_t, 64> short_id{};
  std::array<uint8_t, 32> fingerprint{};
  std::array<uint8_t, 64> flow{};

  friend bool operator==(const TunRequest&, const TunRequest&) = default;
};

using TunRequestBytes = std::array<uint8_t, kTunRequestSize>;

// The empty request with the given command (Status or Disconnect).
TunRequest MakeTunRequest(TunCommand command);

TunRequestBytes EncodeTunRequest(const TunRequest& request);
// Every 880-byte string decodes (and encodes back to the same bytes); any other length does not.
std::optional<TunRequest> DecodeTunRequest(std::span<const uint8_t> bytes);

// The rule every request must pass before the service acts on it: the magic; Disconnect and
// Status at once; Connect with a port in 1..65535, global_routing 0 or 1 and every text field
// NUL-terminated within its size, free of bytes below 0x20, and not empty except short_id and
// flow.
bool ValidateTunRequest(const TunRequest& request);

}  // namespace ferrowyn
