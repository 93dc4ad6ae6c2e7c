/*
 * Converts a TunReply to and from its fixed little-endian record, builds failure replies and
 * checks received ones. Decoding tests only the length, so TunReplyPassesChecks must follow before
 * the fields are relied on.
 */
#include "native/engine/tun_reply.h"

#include <algorithm>
#include <cstring>

#include "native/engine/little_endian.h"

namespace ferrowyn {
namespace {

// Four 32-bit fields come first: 4 * 4 = 16, which leaves 272 - 16 = 256 bytes for the message.
constexpr size_t kMessageOffset = 16;

}  // namespace

TunReplyBytes EncodeTunReply(const TunReply& reply) {
  TunReplyBytes bytes{};
  StoreU32Le(bytes.data() + 0, reply.magic);
  StoreU32Le(bytes.data() + 4, reply.error);
  StoreU32Le(bytes.data() + 8, reply.state);
  StoreU32Le(bytes.data() + 12, reply.port);
  std::memcpy(bytes.data() + kMessageOffset, reply.message.data(), reply.message.size());
  return bytes;
}

std::optional<TunReply> DecodeTunReply(std::span<const uint8_t> bytes) {
  if (bytes.size() != kTunReplySize) return std::nullopt;
  TunReply reply;
  reply.magic = LoadU32Le(bytes.data() + 0);
  reply.error = LoadU32Le(bytes.data() + 4);
  reply.state = LoadU32Le(bytes.data() + 8);
  reply.port = LoadU32Le(bytes.data() + 12);
  std::memcpy(reply.message.data(), bytes.data() + kMessageOffset, reply.message.size());
  return reply;
}

TunReply FailureTunReply(uint32_t error) {
  TunReply reply;
  reply.error = error;
  reply.state = static_cast<uint32_t>(TunReplyState::kError);
  return reply;
}

bool TunReplyPassesChecks(const TunReply& reply) {
  if (reply.magic != kTunMagic) return false;
  if (reply.state > static_cast<uint32_t>(TunReplyState::kError)) return false;
  // The port counts only when connected: state 2 with port 0 fails, state 3 with port 0 passes
  // this test.
  if (reply.state == static_cast<uint32_t>(TunReplyState::kConnected) &&
      (reply.port < 1 || reply.port > 65535)) {
    return false;
  }
  return std::find(reply.message.begin(), reply.message.end(), uint8_t{0}) != reply.message.end();
}

std::string_view TunReplyMessage(const TunReply& reply) {
  // Without a zero byte the view covers the whole field. It points into reply and must not outlive
  // it.
  const auto nul = std::find(reply.message.begin(), reply.message.end(), uint8_t{0});
  return std::string_view(reinterpret_cast<const char*>(reply.message.data()),
                          static_cast<size_t>(nul - reply.message.begin()));
}

}  // namespace ferrowyn
