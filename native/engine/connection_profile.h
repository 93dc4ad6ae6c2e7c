#pragma once

#include <cstdint>
#include <string>

#include "native/channel/encodable_value.h"
#include "native/channel/vpn_channel_contract.h"
#include "native/engine/runtime_result.h"

namespace ferrowyn {

// The validated connect arguments of one connect. Texts are kept byte for byte as received; the
// modes are parsed here, once.
struct ConnectionProfile {
  std::string address;
  uint32_t port = 0;
  std::string uuid;
  std::string flow;
  std::string network;
  std::string sni;
  std::string public_key;
  std::string short_id;
  std::string fingerprint;
  vpn_channel::RoutingMode routing_mode = vpn_channel::RoutingMode::kSmart;
  vpn_channel::CaptureMode capture_mode = vpn_channel::CaptureMode::kSystemProxy;
};

// The value stored under a string key (exact, case-sensitive), or nullptr. Keys that are not
// strings never match.
const EncodableValue* FindConnectArgument(const EncodableMap& arguments, const char* key);

// Copies the key's value into target when it is a string and returns true; otherwise leaves
// target alone and returns false.
bool ReadStringArgument(const EncodableMap& arguments, const char* key, std::string& target);

// Validates the connect arguments (nullptr when the call carried none) into a freshly
// constructed profile. Success carries a null value; every failure has empty details.
RuntimeResult ParseConnectionProfile(const EncodableValue* arguments, ConnectionProfile& profile);

}  // namespace ferrowyn
