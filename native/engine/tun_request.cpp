/*
 * Converts a TunRequest to its fixed wire bytes and back, and decides whether a request may be
 * acted on. Numbers go through the little-endian helpers, while texts are copied as whole
 * fixed-size fields, with whatever follows their NUL. Decoding checks nothing but the length, so a
 * decoded request still has to pass ValidateTunRequest before its command or texts are used.
 */
#include "native/engine/tun_request.h"

#include <algorithm>
#include <cstring>

#include "native/engine/little_endian.h"

namespace ferrowyn {
namespace {

// Each offset is the one before it plus that field's size: 16 + 256 = 272, 272 + 64 = 336, and so
// on up to 816 + 64 = 880, the whole request. Resizing a field therefore moves every offset after
// it.
constexpr size_t kAddressOffset = 16;
constexpr size_t kUuidOffset = 272;
constexpr size_t kSniOffset = 336;
constexpr size_t kPublicKeyOffset = 592;
constexpr size_t kShortIdOffset = 720;
constexpr size_t kFingerprintOffset = 784;
constexpr size_t kFlowOffset = 816;

template <size_t N>
void PutField(TunRequestBytes& bytes, size_t offset, const std::array<uint8_t, N>& field) {
  std::memcpy(bytes.data() + offset, field.data(), N);
}

template <size_t N>
void GetField(std::span<const uint8_t> bytes, size_t offset, std::array<uint8_t, N>& field) {
  // Does no bounds check of its own and relies on DecodeTunRequest having compared the length
  // first.
  std::memcpy(field.data(), bytes.data() + offset, N);
}

// NUL within the field and no byte below 0x20 before it; `required` also refuses an empty text.
template <size_t N>
bool TextFieldIsValid(const std::array<uint8_t, N>& field, bool required) {
  const auto nul = std::find(field.begin(), field.end(), uint8_t{0});
  // The NUL takes one place, so a 64-byte field holds at most 63 bytes of text.
  if (nul == field.end()) return false;
  if (required && nul == field.begin()) return false;
  // Bytes are unsigned here, so UTF-8 bytes from 0x80 up pass. What follows the first NUL is not
  // looked at.
  return std::all_of(field.begin(), nul, [](uint8_t byte) { return byte >= 0x20; });
}

}  // namespace

TunRequest MakeTunRequest(TunCommand command) {
  TunRequest request;
  request.command = static_cast<uint32_t>(command);
  return request;
}

TunRequestBytes EncodeTunRequest(const TunRequest& request) {
  TunRequestBytes bytes{};
  StoreU32Le(bytes.data() + 0, request.magic);
  StoreU32Le(bytes.data() + 4, request.command);
  StoreU32Le(bytes.data() + 8, request.port);
  StoreU32Le(bytes.data() + 12, request.global_routing);
  PutField(bytes, kAddressOffset, request.address);
  PutField(bytes, kUuidOffset, request.uuid);
  PutField(bytes, kSniOffset, request.sni);
  PutField(bytes, kPublicKeyOffset, request.public_key);
  PutField(bytes, kShortIdOffset, request.short_id);
  PutField(bytes, kFingerprintOffset, request.fingerprint);
  PutField(bytes, kFlowOffset, request.flow);
  return bytes;
}

std::optional<TunRequest> DecodeTunRequest(std::span<const uint8_t> bytes) {
  if (bytes.size() != kTunRequestSize) return std::nullopt;
  TunRequest request;
  request.magic = LoadU32Le(bytes.data() + 0);
  request.command = LoadU32Le(bytes.data() + 4);
  request.port = LoadU32Le(bytes.data() + 8);
  request.global_routing = LoadU32Le(bytes.data() + 12);
  GetField(bytes, kAddressOffset, request.address);
  GetField(bytes, kUuidOffset, request.uuid);
  GetField(bytes, kSniOffset, request.sni);
  GetField(bytes, kPublicKeyOffset, request.public_key);
  GetField(bytes, kShortIdOffset, request.short_id);
  GetField(bytes, kFingerprintOffset, request.fingerprint);
  GetField(bytes, kFlowOffset, request.flow);
  return request;
}

bool ValidateTunRequest(const TunRequest& request) {
  if (request.magic != kTunMagic) return false;
  // These two commands pass without a look at the other fields, so the port and texts of such a
  // request are unchecked.
  if (request.command == static_cast<uint32_t>(TunCommand::kDisconnect) ||
      request.command == static_cast<uint32_t>(TunCommand::kStatus)) {
    return true;
  }
  if (request.command != static_cast<uint32_t>(TunCommand::kConnect)) return false;
  // The wire field is 32 bits wide, so a value such as 65536 can arrive and has to be refused
  // here.
  if (request.port < 1 || request.port > 65535) return false;
  if (request.global_routing > 1) return false;
  return TextFieldIsValid(request.address, true) && TextFieldIsValid(request.uuid, true) &&
         TextFieldIsValid(request.sni, true) && TextFieldIsValid(request.public_key, true) &&
         TextFieldIsValid(request.short_id, false) && TextFieldIsValid(request.fingerprint, true) &&
         TextFieldIsValid(request.flow, false);
}

}  // namespace ferrowyn
