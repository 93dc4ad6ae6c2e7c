#pragma once

// The contract of the VPN method channel between the runner and the UI application: the channel
// name, the method names, the argument keys, the state texts and the modes. Both ends use these
// names, so neither retypes them; texts are compared exactly (case-sensitive).

#include <optional>
#include <string_view>

namespace ferrowyn::vpn_channel {

inline constexpr char kChannelName[] = "vpn_client/windows_vpn";

namespace method {
// Methods the UI application calls on the runner.
inline constexpr char kPrepareVpn[] = "prepareVpn";
inline constexpr char kCheckTunnelHealth[] = "checkTunnelHealth";
inline constexpr char kConnectReality[] = "connectReality";
inline constexpr char kDisconnectTunnel[] = "disconnectTunnel";
inline constexpr char kGetTunnelState[] = "getTunnelState";

// Methods the runner calls on the UI application (no arguments; the answer is not used).
inline constexpr char kTrayConnect[] = "trayConnect";
inline constexpr char kTunnelStopped[] = "tunnelStopped";
}  // namespace method

enum class Method {
  kPrepareVpn,
  kCheckTunnelHealth,
  kConnectReality,
  kDisconnectTunnel,
  kGetTunnelState,
  kUnknown,
};

// The method a call names; any other text (also another letter case) is kUnknown.
Method ParseMethod(std::string_view name);

// The runner's answer to "prepareVpn" carries kRequestedPermission. The UI also accepts the
// other spellings, tried in this order; the first one present decides.
inline constexpr char kRequestedPermission[] = "requestedPermission";
inline constexpr std::string_view kPermissionKeys[] = {
    "requestedPermission", "requested_permission", "needsPermission", "needs_permission"};

// Keys of the "connectReality" argument map that the runner reads.
inline constexpr char kAddress[] = "address";
inline constexpr char kPort[] = "port";
inline constexpr char kUuid[] = "uuid";
inline constexpr char kFlow[] = "flow";
inline constexpr char kNetwork[] = "network";
inline constexpr char kSni[] = "sni";
inline constexpr char kPublicKey[] = "public_key";
inline constexpr char kShortId[] = "short_id";
inline constexpr char kFingerprint[] = "fingerprint";
inline constexpr char kRoutingMode[] = "routing_mode";
inline constexpr char kCaptureMode[] = "capture_mode";

// The state texts of "getTunnelState".
inline constexpr char kStateIdle[] = "idle";
inline constexpr char kStateConnecting[] = "connecting";
inline constexpr char kStateConnected[] = "connected";
inline constexpr char kStateDisconnecting[] = "disconnecting";
inline constexpr char kStateError[] = "error";

// The runner's refusal while another operation of the same kind is pending.
inline constexpr char kBusyCode[] = "vpn_busy";
inline constexpr char kBusyMessage[] = "A VPN operation is already in progress.";

enum class RoutingMode { kSmart, kGlobal };
enum class CaptureMode { kSystemProxy, kTun };

// "smart" / "global"
std::string_view RoutingModeName(RoutingMode mode);
// The mode a text names exactly; none for any other text.
std::optional<RoutingMode> ParseRoutingMode(std::string_view name);

// "systemProxy" / "tun"
std::string_view CaptureModeName(CaptureMode mode);
std::optional<CaptureMode> ParseCaptureMode(std::string_view name);

}  // namespace ferrowyn::vpn_channel
