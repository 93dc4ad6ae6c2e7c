/*
 * Translates between the texts sent over the VPN channel and the enums the code switches on.
 * Parsing is exact: an unknown method name becomes kUnknown, while an unknown mode gives nullopt
 * and leaves the choice of a default to the caller.
 */
#include "native/channel/vpn_channel_contract.h"

namespace ferrowyn::vpn_channel {

Method ParseMethod(std::string_view name) {
  if (name == method::kPrepareVpn) return Method::kPrepareVpn;
  if (name == method::kCheckTunnelHealth) return Method::kCheckTunnelHealth;
  if (name == method::kConnectReality) return Method::kConnectReality;
  if (name == method::kDisconnectTunnel) return Method::kDisconnectTunnel;
  if (name == method::kGetTunnelState) return Method::kGetTunnelState;
  return Method::kUnknown;
}

std::string_view RoutingModeName(RoutingMode mode) {
  // Every value other than kGlobal is named "smart", so a new mode needs its own branch here and
  // in ParseRoutingMode.
  return mode == RoutingMode::kGlobal ? "global" : "smart";
}

std::optional<RoutingMode> ParseRoutingMode(std::string_view name) {
  if (name == "smart") return RoutingMode::kSmart;
  if (name == "global") return RoutingMode::kGlobal;
  return std::nullopt;
}

std::string_view CaptureModeName(CaptureMode mode) {
  return mode == CaptureMode::kTun ? "tun" : "systemProxy";
}

std::optional<CaptureMode> ParseCaptureMode(std::string_view name) {
  if (name == "systemProxy") return CaptureMode::kSystemProxy;
  if (name == "tun") return CaptureMode::kTun;
  return std::nullopt;
}

}  // namespace ferrowyn::vpn_channel
