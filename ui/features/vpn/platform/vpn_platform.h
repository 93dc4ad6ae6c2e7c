#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "native/channel/binary_messenger.h"
#include "native/channel/encodable_value.h"
#include "native/channel/method_channel.h"
#include "ui/core/async/completer.h"
#include "ui/core/storage/secure_store.h"
#include "ui/features/vpn/domain/reality_config.h"
#include "ui/features/vpn/domain/tunnel_state.h"
#include "ui/features/vpn/platform/mihomo_config.h"

namespace ferrowyn::ui {

struct VpnPreparationResult {
  bool requestedPermission = false;
};

// The UI application's end of the runner's VPN channel. It holds no connection state: the
// runner is the only authority on whether a tunnel exists. Error replies of the runner reach
// callers as ChannelError; a method the runner does not know as ChannelNotImplementedError.
class VpnPlatform {
 public:
  virtual ~VpnPlatform() = default;
  virtual QCoro::Task<VpnPreparationResult> prepareVpn() = 0;
  // Fails with ChannelError "invalid_tunnel_state" for a text the runner should never send.
  virtual QCoro::Task<TunnelState> getTunnelState() = 0;
  virtual QCoro::Task<void> disconnectTunnel() = 0;
};

// The operations that need nothing but the channel. Every call and reply crosses the messenger
// as bytes; replies arrive on a later turn of the event loop.
class MethodChannelVpnPlatform : public VpnPlatform {
 public:
  // The messenger must outlive the platform.
  explicit MethodChannelVpnPlatform(BinaryMessenger& messenger);

  QCoro::Task<VpnPreparationResult> prepareVpn() override;
  QCoro::Task<TunnelState> getTunnelState() override;
  QCoro::Task<void> disconnectTunnel() override;

  // The exact state texts of the runner; any other text, and an absent answer ("null"), fails.
  static TunnelState _mapState(const EncodableValue& answer);

 protected:
  QCoro::Task<EncodableValue> _invoke(std::string name, EncodableValue arguments = {});
  MethodChannel& _channel() { return _methodChannel; }

 private:
  MethodChannel _methodChannel;
};

// The platform the home flow uses: connect and health, the two stored modes attached to every
// connect, and the runner's two calls "trayConnect" and "tunnelStopped".
class WindowsVpnPlatform final : public MethodChannelVpnPlatform {
 public:
  using TrayConnectHandler = std::function<QCoro::Task<void>()>;

  // The store must outlive the platform.
  WindowsVpnPlatform(BinaryMessenger& messenger, SecureStore& store);
  ~WindowsVpnPlatform() override;

  // The profile's JSON form, then "routing_mode" and "capture_mode" as the last two keys.
  QCoro::Task<void> connectTunnel(RealityConfig profile);
  // An absent answer counts as unhealthy.
  QCoro::Task<bool> checkTunnelHealth();

  // Loads both stored modes once; every caller gets that one load. It never fails: a store
  // failure leaves the defaults.
  QCoro::Task<void> loadPreferences();
  // Refused with ChannelError "disconnect_required" unless the runner reports idle or error;
  // a store failure propagates and the mode keeps its old value.
  QCoro::Task<void> setRoutingMode(MihomoRoutingMode mode);
  QCoro::Task<void> setCaptureMode(WindowsCaptureMode mode);

  MihomoRoutingMode routingMode() const { return _routingMode; }
  WindowsCaptureMode captureMode() const { return _captureMode; }

  // With a handler, this object answers the runner's calls; with none, the channel has no
  // handler any more and neither call is received.
  void setTrayConnectHandler(TrayConnectHandler handler);
  // Run when the runner calls "tunnelStopped"; set and cleared by the home flow.
  std::function<void()> onTunnelStopped;

 private:
  QCoro::Task<void> _load(Completer<void> done);
  QCoro::Task<void> _handleIncoming(std::string name, std::shared_ptr<MethodResult> reply);
  // Fails with "disconnect_required" unless the runner reports idle or error.
  QCoro::Task<void> _requireDisconnected();

  SecureStore& _store;
  MihomoRoutingMode _routingMode = MihomoRoutingMode::smart;
  WindowsCaptureMode _captureMode = WindowsCaptureMode::systemProxy;
  std::optional<Completer<void>> _preferencesLoad;
  TrayConnectHandler _trayConnectHandler;
  // Coroutines that outlive the platform check this after every wait.
  std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};

// The platform the router hands to the home flow: "vpn_client/windows_vpn" on the messenger,
// default modes, nothing loaded and no callbacks yet.
std::unique_ptr<WindowsVpnPlatform> createDefaultVpnPlatform(BinaryMessenger& messenger,
                                                             SecureStore& store);

}  // namespace ferrowyn::ui
