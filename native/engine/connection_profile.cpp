/*
 * Turns the loosely typed argument map of a connect call into a ConnectionProfile.
 * ParseConnectionProfile drives the work and returns at the first problem: first the map itself,
 * then the two modes, then the required fields, then the values of those fields. The small readers
 * only report whether a key held a value of a usable type; what its absence means is decided by
 * the parser. The profile is filled in place, so after a failure it may be partly written and must
 * not be used.
 */
#include "native/engine/connection_profile.h"

#include <optional>
#include <string>
#include <variant>

namespace ferrowyn {
namespace {

constexpr char kInvalidRealityConfig[] = "invalid_reality_config";

// A 32-bit port is taken as it comes (its range is checked with the other required fields);
// a 64-bit port only when it already lies in 1..65535.
bool ReadPortArgument(const EncodableMap& arguments, uint32_t& port) {
  const EncodableValue* value = FindConnectArgument(arguments, "port");
  if (value == nullptr) return false;
  // A negative number wraps to a huge unsigned one, so -1 becomes 4294967295 and fails the upper
  // bound at the end of ParseConnectionProfile.
  if (const auto* narrow = std::get_if<int32_t>(value)) {
    port = static_cast<uint32_t>(*narrow);
    return true;
  }
  if (const auto* wide = std::get_if<int64_t>(value)) {
    // The range is tested before narrowing because the cast drops the high bits: 4294967739 would
    // otherwise arrive as 443.
    if (*wide < 1 || *wide > 65535) return false;
    port = static_cast<uint32_t>(*wide);
    return true;
  }
  return false;
}

}  // namespace

const EncodableValue* FindConnectArgument(const EncodableMap& arguments, const char* key) {
  return arguments.Find(key);
}

bool ReadStringArgument(const EncodableMap& arguments, const char* key, std::string& target) {
  const EncodableValue* value = FindConnectArgument(arguments, key);
  if (value == nullptr) return false;
  const auto* text = std::get_if<std::string>(value);
  if (text == nullptr) return false;
  target = *text;
  return true;
}

RuntimeResult ParseConnectionProfile(const EncodableValue* arguments, ConnectionProfile& profile) {
  if (arguments == nullptr) {
    return ErrorResult(kInvalidRealityConfig, "Missing Reality config.");
  }
  const auto* map = std::get_if<EncodableMap>(arguments);
  if (map == nullptr) {
    return ErrorResult(kInvalidRealityConfig, "Reality config must be a map.");
  }

  // The result is ignored because flow is optional; left empty, it makes the config writer omit
  // its line.
  ReadStringArgument(*map, vpn_channel::kFlow, profile.flow);
  // A mode that is absent or not a text keeps its default.
  std::string routing(vpn_channel::RoutingModeName(profile.routing_mode));
  std::string capture(vpn_channel::CaptureModeName(profile.capture_mode));
  ReadStringArgument(*map, vpn_channel::kRoutingMode, routing);
  ReadStringArgument(*map, vpn_channel::kCaptureMode, capture);

  // Both modes are parsed before either is stored. With two unsupported modes the caller hears
  // about the capture mode.
  const std::optional<vpn_channel::CaptureMode> capture_mode =
      vpn_channel::ParseCaptureMode(capture);
  if (!capture_mode) return ErrorResult("invalid_capture_mode", "Unsupported capture mode.");
  const std::optional<vpn_channel::RoutingMode> routing_mode =
      vpn_channel::ParseRoutingMode(routing);
  if (!routing_mode) return ErrorResult("invalid_routing_mode", "Unsupported routing mode.");
  profile.capture_mode = *capture_mode;
  profile.routing_mode = *routing_mode;

  // The chain stops at the first field that is absent or of the wrong type, leaving the later ones
  // unread.
  const bool required_present = ReadStringArgument(*map, "address", profile.address) &&
                                ReadPortArgument(*map, profile.port) &&
                                ReadStringArgument(*map, "uuid", profile.uuid) &&
                                ReadStringArgument(*map, "sni", profile.sni) &&
                                ReadStringArgument(*map, "public_key", profile.public_key);
  if (!required_present) {
    return ErrorResult(kInvalidRealityConfig, "Reality config is missing required Windows fields.");
  }

  ReadStringArgument(*map, "short_id", profile.short_id);
  // The default stands in only for an absent or non-text value; an empty text that was sent stays
  // empty.
  if (!ReadStringArgument(*map, "network", profile.network)) profile.network = "tcp";
  if (!ReadStringArgument(*map, "fingerprint", profile.fingerprint)) profile.fingerprint = "chrome";

  if (profile.address.empty() || profile.uuid.empty() || profile.sni.empty() ||
      profile.public_key.empty() || profile.port < 1 || profile.port > 65535) {
    return ErrorResult(kInvalidRealityConfig,
                       "Reality config contains empty required Windows fields.");
  }
  return SuccessResult();
}

}  // namespace ferrowyn
