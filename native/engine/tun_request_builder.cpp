/*
 * Turns a parsed connection profile into a Connect request by copying each text into its
 * fixed-size field and validating the result. The output is written from the start, so after a
 * false return it may be partly filled and must not be sent.
 */
#include "native/engine/tun_request_builder.h"

#include <cstring>
#include <string>

namespace ferrowyn {
namespace {

// Copies the text with its NUL; false when it needs more than the field.
template <size_t N>
bool CopyText(const std::string& text, std::array<uint8_t, N>& field) {
  // Equality is refused too: 64 bytes of text in a 64-byte field would leave no place for the NUL.
  if (text.size() >= N) return false;
  std::memcpy(field.data(), text.data(), text.size());
  field[text.size()] = 0;
  return true;
}

}  // namespace

bool BuildTunRequest(const ConnectionProfile& profile, TunRequest& request) {
  request = TunRequest();
  request.command = static_cast<uint32_t>(TunCommand::kConnect);
  request.port = profile.port;
  request.global_routing = profile.routing_mode == vpn_channel::RoutingMode::kGlobal ? 1 : 0;
  if (profile.network != "tcp") return false;
  if (!CopyText(profile.address, request.address) || !CopyText(profile.uuid, request.uuid) ||
      !CopyText(profile.sni, request.sni) || !CopyText(profile.public_key, request.public_key) ||
      !CopyText(profile.short_id, request.short_id) ||
      !CopyText(profile.fingerprint, request.fingerprint) ||
      !CopyText(profile.flow, request.flow)) {
    return false;
  }
  return ValidateTunRequest(request);
}

}  // namespace ferrowyn
