/*
 * Turns typed calls into messages on the runner's channel and the replies back into values or
 * exceptions. Outgoing calls go through _invoke, which joins the reply callbacks to a coroutine;
 * each caller then decodes the kind of answer it expects. The Windows class adds two stored modes,
 * loaded once before the first connect, and receives the runner's own calls on the same channel.
 * Coroutines can resume after the platform is gone, so _load and the two mode setters test a weak
 * pointer to _lifetime before they touch members again.
 */
#include "ui/features/vpn/platform/vpn_platform.h"

#include <utility>

#include "native/channel/method_result_functions.h"
#include "native/channel/vpn_channel_contract.h"
#include "ui/core/async/operation_cancelled.h"
#include "ui/features/vpn/platform/channel_error.h"
#include "ui/features/vpn/platform/json_channel_value.h"

namespace ferrowyn::ui {
namespace {

namespace method = vpn_channel::method;

const QString kDisconnectRequiredCode = QStringLiteral("disconnect_required");
const QString kDisconnectRequiredMessage = QStringLiteral("请先断开当前连接。");

// Passes the size along, so a zero byte inside the text does not cut it short.
QString fromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The first key with a non-null value decides, and later keys are not looked at. With null under
// the first key and true under the second the result is true; with false under the first it is
// false whatever follows. A value that is not a bool counts as false.
bool permissionRequested(const EncodableValue& answer) {
  const auto* map = std::get_if<EncodableMap>(&answer);
  if (map == nullptr) return false;
  for (std::string_view key : vpn_channel::kPermissionKeys) {
    const EncodableValue* value = map->Find(EncodableValue(std::string(key)));
    if (value == nullptr || value->IsNull()) continue;
    const auto* flag = std::get_if<bool>(value);
    return flag != nullptr && *flag;
  }
  return false;
}

}  // namespace

// ---- MethodChannelVpnPlatform ----

MethodChannelVpnPlatform::MethodChannelVpnPlatform(BinaryMessenger& messenger)
    : _methodChannel(&messenger, vpn_channel::kChannelName) {}

QCoro::Task<EncodableValue> MethodChannelVpnPlatform::_invoke(std::string name,
                                                              EncodableValue arguments) {
  // Copies of the completer share one result. Whichever callback runs settles it, and the wait at
  // the end returns that value or throws that error in the caller.
  Completer<EncodableValue> answer;
  auto reply = std::make_unique<MethodResultFunctions>(
      [answer](const EncodableValue& value) mutable { answer.complete(value); },
      [answer](const std::string& code, const std::string& message,
               const EncodableValue& details) mutable {
        // The codec sends an absent message as null and reads null back as empty text.
        std::optional<QString> text;
        if (!message.empty()) text = fromUtf8(message);
        answer.fail(std::make_exception_ptr(ChannelError(fromUtf8(code), std::move(text), details)));
      },
      [answer, name]() mutable {
        answer.fail(std::make_exception_ptr(
            ChannelNotImplementedError("No handler for the method " + name + ".")));
      });
  _methodChannel.InvokeMethod(name, arguments, std::move(reply));
  co_return co_await answer.wait();
}

QCoro::Task<VpnPreparationResult> MethodChannelVpnPlatform::prepareVpn() {
  const EncodableValue answer = co_await _invoke(method::kPrepareVpn);
  co_return VpnPreparationResult{permissionRequested(answer)};
}

QCoro::Task<TunnelState> MethodChannelVpnPlatform::getTunnelState() {
  const EncodableValue answer = co_await _invoke(method::kGetTunnelState);
  co_return _mapState(answer);
}

QCoro::Task<void> MethodChannelVpnPlatform::disconnectTunnel() {
  co_await _invoke(method::kDisconnectTunnel);
}

// Falls through to the throw for an unknown text as well as for a value that is no text, so
// getTunnelState fails rather than reporting a guessed state.
TunnelState MethodChannelVpnPlatform::_mapState(const EncodableValue& answer) {
  const auto* text = std::get_if<std::string>(&answer);
  if (text != nullptr) {
    if (*text == vpn_channel::kStateIdle) return TunnelState::idle;
    if (*text == vpn_channel::kStateConnecting) return TunnelState::connecting;
    if (*text == vpn_channel::kStateConnected) return TunnelState::connected;
    if (*text == vpn_channel::kStateDisconnecting) return TunnelState::disconnecting;
    if (*text == vpn_channel::kStateError) return TunnelState::error;
  }
  // An answer of another kind has no text of its own; only absent reads as "null".
  const QString shown = text != nullptr   ? fromUtf8(*text)
                        : answer.IsNull() ? QStringLiteral("null")
                                          : QStringLiteral("(not a text)");
  throw ChannelError(QStringLiteral("invalid_tunnel_state"),
                     QStringLiteral("Unsupported tunnel state: ") + shown);
}

// ---- WindowsVpnPlatform ----

WindowsVpnPlatform::WindowsVpnPlatform(BinaryMessenger& messenger, SecureStore& store)
    : MethodChannelVpnPlatform(messenger), _store(store) {}

WindowsVpnPlatform::~WindowsVpnPlatform() {
  // Calls that arrive after this are answered not implemented by the channel. Without a handler
  // of its own it leaves the channel's name alone: a newer platform may answer there already.
  if (_trayConnectHandler) _channel().SetMethodCallHandler(nullptr);
}

// Waits for the stored modes first; otherwise an early connect would send the defaults instead of
// the user's choice.
QCoro::Task<void> WindowsVpnPlatform::connectTunnel(RealityConfig profile) {
  co_await loadPreferences();
  EncodableValue arguments = jsonToChannelValue(profile.toJson());
  // Relies on the profile's JSON being an object: std::get throws for any other kind of value.
  auto& map = std::get<EncodableMap>(arguments);
  map.Set(EncodableValue(vpn_channel::kRoutingMode),
          EncodableValue(routingModeName(_routingMode).toStdString()));
  map.Set(EncodableValue(vpn_channel::kCaptureMode),
          EncodableValue(captureModeName(_captureMode).toStdString()));
  co_await _invoke(method::kConnectReality, std::move(arguments));
}

QCoro::Task<bool> WindowsVpnPlatform::checkTunnelHealth() {
  const EncodableValue answer = co_await _invoke(method::kCheckTunnelHealth);
  const auto* healthy = std::get_if<bool>(&answer);
  // A reply of another type also gives false. An error reply is different: it is thrown by
  // _invoke, and the caller decides what it means.
  co_return healthy != nullptr&&* healthy;
}

QCoro::Task<void> WindowsVpnPlatform::loadPreferences() {
  // The completer is never reset, so a finished load is not repeated and later calls get its
  // outcome at once. It is stored before _load starts, because _load reports only through it.
  if (!_preferencesLoad) {
    _preferencesLoad.emplace();
    _load(*_preferencesLoad);
  }
  // The copy keeps the shared result alive in this frame even if the platform is destroyed during
  // the wait.
  const Completer<void> load = *_preferencesLoad;
  co_await load.wait();
}

QCoro::Task<void> WindowsVpnPlatform::_load(Completer<void> done) {
  const std::weak_ptr<int> alive = _lifetime;
  try {
    const std::optional<QString> routing = co_await _store.read(kRoutingModeStoreKey);
    if (!alive.expired()) {
      _routingMode = storedRoutingMode(routing.value_or(QString()));
      const std::optional<QString> capture = co_await _store.read(kCaptureModeStoreKey);
      if (!alive.expired()) _captureMode = storedCaptureMode(capture.value_or(QString()));
    }
  } catch (const OperationCancelled&) {
    // The store went away: the waiters see that, not a default mode.
    done.fail(std::current_exception());
    co_return;
  } catch (...) {
    // A failed read of the capture mode also discards a routing mode already read, so the two fall
    // back together. _captureMode needs no reset: it is assigned last and still holds its default
    // here.
    if (!alive.expired()) _routingMode = MihomoRoutingMode::smart;
  }
  // Also reached when the platform is gone, so that nobody is left waiting on the load.
  done.complete();
}

// The load must finish before a setter goes on; a load still running could otherwise overwrite the
// newly chosen mode with the old stored one.
QCoro::Task<void> WindowsVpnPlatform::_requireDisconnected() {
  co_await loadPreferences();
  const TunnelState state = co_await getTunnelState();
  if (state != TunnelState::idle && state != TunnelState::error)
    throw ChannelError(kDisconnectRequiredCode, kDisconnectRequiredMessage);
}

QCoro::Task<void> WindowsVpnPlatform::setRoutingMode(MihomoRoutingMode mode) {
  const std::weak_ptr<int> alive = _lifetime;
  co_await _requireDisconnected();
  if (alive.expired()) co_return;
  // Stored first, assigned after: a failed write throws past the assignment. Nothing is sent to
  // the runner here; the new mode goes out with the next connectTunnel.
  co_await _store.write(kRoutingModeStoreKey, routingModeName(mode));
  if (alive.expired()) co_return;
  _routingMode = mode;
}

// Keeps the same order as setRoutingMode. The check before the write matters too, since _store is
// reached through this object.
QCoro::Task<void> WindowsVpnPlatform::setCaptureMode(WindowsCaptureMode mode) {
  const std::weak_ptr<int> alive = _lifetime;
  co_await _requireDisconnected();
  if (alive.expired()) co_return;
  co_await _store.write(kCaptureModeStoreKey, captureModeName(mode));
  if (alive.expired()) co_return;
  _captureMode = mode;
}

void WindowsVpnPlatform::setTrayConnectHandler(TrayConnectHandler handler) {
  _trayConnectHandler = std::move(handler);
  if (!_trayConnectHandler) {
    _channel().SetMethodCallHandler(nullptr);
    return;
  }
  // The lambda holds a bare this, which is why the destructor takes the handler off the channel.
  _channel().SetMethodCallHandler(
      [this](const MethodCall& call, std::unique_ptr<MethodResult> reply) {
        _handleIncoming(call.method_name, std::shared_ptr<MethodResult>(std::move(reply)));
      });
}

QCoro::Task<void> WindowsVpnPlatform::_handleIncoming(std::string name,
                                                      std::shared_ptr<MethodResult> reply) {
  try {
    if (name == method::kTrayConnect) {
      // A copy, so the callable survives its own wait even if setTrayConnectHandler replaces the
      // member meanwhile.
      const TrayConnectHandler handler = _trayConnectHandler;
      if (handler) co_await handler();
    } else if (name == method::kTunnelStopped) {
      if (onTunnelStopped) onTunnelStopped();
    }
  } catch (...) {
    // The runner does not look at the answer; a failing handler changes nothing for it.
  }
  // Unknown names and failed handlers are answered with success too, after the handler has ended.
  // No member is touched after the wait, so no lifetime check is needed.
  reply->Success();
}

std::unique_ptr<WindowsVpnPlatform> createDefaultVpnPlatform(BinaryMessenger& messenger,
                                                             SecureStore& store) {
  return std::make_unique<WindowsVpnPlatform>(messenger, store);
}

}  // namespace ferrowyn::ui
