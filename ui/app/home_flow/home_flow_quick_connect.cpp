// The orb's and the tray's quick connect, and the two ways of disconnecting.
#include <algorithm>
#include <memory>
#include <utility>

#include "ui/app/home_flow/authenticated_home_flow.h"
#include "ui/app/home_flow/home_flow_errors.h"
#include "ui/core/async/operation_cancelled.h"
#include "ui/core/errors/state_error.h"
#include "ui/core/localization/translate.h"
#include "ui/features/auth/presentation/auth_controller.h"
#include "ui/features/countries/data/countries_repository.h"
#include "ui/features/vpn/platform/vpn_platform.h"
#include "ui/features/vpn/presentation/vpn_controller.h"

namespace ferrowyn::ui {
namespace {

const char kSessionInvalid[] = "Session is no longer valid. Please sign in again.";
const char kNotConnected[] = "VPN tunnel did not report connected.";

// Hands the task's outcome to the completer, so it can be awaited later or not at all.
QCoro::Task<void> settleInto(QCoro::Task<bool> work, Completer<bool> outcome) {
  std::exception_ptr failure;
  try {
    const bool value = co_await std::move(work);
    outcome.complete(value);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) outcome.fail(failure);
}

// Keeps a disposed controller, and the bridge it calls, until its running operation has ended.
QCoro::Task<void> releaseAfterOperation(std::unique_ptr<VpnController> controller,
                                        std::shared_ptr<WindowsVpnPlatform> platform) {
  try {
    co_await controller->operationsEnded();
  } catch (...) {
  }
  // The controller goes before the bridge it uses.
  controller.reset();
  platform.reset();
}

}  // namespace

QCoro::Task<void> AuthenticatedHomeFlow::_handleCountrySelected(CountrySummary country) {
  const QPointer<AuthenticatedHomeFlow> self(this);
  // Another action of the flow runs: this tap is not for now.
  const auto occupied = [this] {
    return _state.isSigningOut || _state.preparing || _state.quickConnecting ||
           _state.disconnecting || (_controller && _controller->state().isBusy());
  };
  try {
    if (!_isMounted() || occupied()) co_return;

    if (_controller && _controller->state().error) {
      // A failed controller: read the runner's state through it before anything else.
      const QPointer<VpnController> controller(_controller);
      _state.preparing = true;
      _redraw();
      co_await controller->bootstrap();
      if (!self || !_isMounted()) co_return;
      _state.preparing = false;
      _redraw();
      if (_state.isSigningOut || !controller || controller != _controller) co_return;
      if (const std::optional<AppException>& error = controller->state().error) {
        _showConnectionFailure(std::make_exception_ptr(*error));
        co_return;
      }
      if (controller->state().isBusy()) co_return;
    }

    if (_controller && _controller->state().canDisconnect()) {
      co_await _disconnectQuickConnect();
      co_return;
    }
    if (!_controller && _state.nativeTunnelState == TunnelState::connected) {
      co_await _disconnectNativeTunnel();
      co_return;
    }

    if (!_isSignedIn()) {
      _state.step = HomeFlowStep::account;
      _redraw();
      _showSnackBar(i18n::tr(QStringLiteral("请先登录后再开启连接")));
      co_return;
    }
    const bool active = co_await _ensureActiveSubscription();
    if (!self || !_isMounted()) co_return;
    if (!active) {
      _state.step = HomeFlowStep::account;
      _redraw();
      _showSnackBar(i18n::tr(QStringLiteral("请先开通订阅")));
      co_return;
    }
    // A second tap while the membership was being checked must not start a second connect.
    if (occupied()) co_return;
    co_await _runQuickConnect(std::move(country));
  } catch (...) {
    // OperationCancelled: the flow went away. Everything else is shown where it happens.
  }
}

QCoro::Task<void> AuthenticatedHomeFlow::_runQuickConnect(CountrySummary country) {
  const QPointer<AuthenticatedHomeFlow> self(this);
  Completer<void> completer;
  _quickConnectCompleter = completer;
  _state.connectingRegionCode = country.code();
  _state.preparing = true;
  _state.quickConnecting = true;
  _redraw();

  std::exception_ptr failure;
  try {
    // The session refresh runs while the countdown does.
    Completer<bool> refreshed;
    settleInto(_deps.auth.refreshSession(), refreshed);
    co_await _runQuickConnectCountdown();
    if (self && _isMounted() && !_state.isSigningOut) {
      const bool sessionValid = co_await refreshed.wait();
      if (!self) throw OperationCancelled();
      if (!sessionValid) throw StateError(kSessionInvalid);
      if (_isMounted() && !_state.isSigningOut) {
        _replaceVpnController(_createVpnControllerForCountry(country));
        const QPointer<VpnController> controller(_controller);
        co_await controller->bootstrap();
        if (!self) throw OperationCancelled();
        if (controller && _isMounted() && !_state.isSigningOut) {
          co_await controller->connect();
          if (!self) throw OperationCancelled();
          if (controller && controller->state().tunnelState != TunnelState::connected) {
            if (const std::optional<AppException>& error = controller->state().error) throw *error;
            throw StateError(kNotConnected);
          }
        }
      }
    }
  } catch (const OperationCancelled&) {
  } catch (...) {
    failure = std::current_exception();
  }

  completer.complete();
  if (!self) co_return;
  if (failure && _isMounted()) {
    _showConnectionFailure(failure);
    _redraw();
  }
  // Still the current one: no other quick connect can start before this one has ended.
  if (_quickConnectCompleter) _quickConnectCompleter.reset();
  if (!_isMounted()) co_return;
  _state.preparing = false;
  _state.quickConnecting = false;
  _state.disconnecting = false;
  _state.countdown.reset();
  _redraw();
}

QCoro::Task<void> AuthenticatedHomeFlow::_runQuickConnectCountdown() {
  const QPointer<AuthenticatedHomeFlow> self(this);
  for (const int value : {3, 2, 1}) {
    if (!self || !_isMounted()) co_return;
    _state.countdown = value;
    _redraw();
    co_await _delay(kCountdownStep);
  }
}

VpnController* AuthenticatedHomeFlow::_createVpnControllerForCountry(const CountrySummary& country) {
  const AuthState& auth = _deps.auth.state();
  const QString accessToken = auth.tokens ? auth.tokens->accessToken : QString();
  return new VpnController(accessToken, country.code(), *_vpnPlatform, _displayRegionName(country),
                           _deps.vpn, _deps.identity, _deps.analytics, _deps.clock, this);
}

void AuthenticatedHomeFlow::_replaceVpnController(VpnController* controller) {
  _disposeVpnController();
  _controller = controller;
  connect(_controller, &VpnController::changed, this,
          &AuthenticatedHomeFlow::_handleVpnControllerChanged);
}

void AuthenticatedHomeFlow::_disposeVpnController() {
  if (!_controller) return;
  VpnController* old = std::exchange(_controller, nullptr);
  disconnect(old, nullptr, this, nullptr);
  old->dispose();
  if (!old->operationInFlight()) {
    // Its own calls may still be on the stack.
    old->deleteLater();
    return;
  }
  // A running connect or reconnect is stale now and disconnects the tunnel it asked for: it
  // keeps the controller and the bridge until then, also after the flow has gone. An
  // established tunnel is never disconnected here.
  old->setParent(nullptr);
  releaseAfterOperation(std::unique_ptr<VpnController>(old), _vpnPlatform);
}

void AuthenticatedHomeFlow::_handleVpnControllerChanged() { _redraw(); }

QCoro::Task<void> AuthenticatedHomeFlow::_disconnectQuickConnect() {
  const QPointer<AuthenticatedHomeFlow> self(this);
  const QPointer<VpnController> controller(_controller);
  _state.disconnecting = true;
  _redraw();
  co_await controller->disconnect();
  if (!self || !_isMounted()) co_return;
  if (controller && !controller->state().error) {
    _state.step = HomeFlowStep::countries;
    _state.nativeTunnelState = TunnelState::idle;
    if (controller == _controller) _disposeVpnController();
    _redraw();
  } else if (controller) {
    const std::optional<AppException> left = controller->state().error;
    co_await controller->bootstrap();
    if (!self || !_isMounted()) co_return;
    if (left) _showConnectionFailure(std::make_exception_ptr(*left));
  }
  _state.disconnecting = false;
  _redraw();
}

QCoro::Task<void> AuthenticatedHomeFlow::_disconnectNativeTunnel() {
  const QPointer<AuthenticatedHomeFlow> self(this);
  _state.disconnecting = true;
  _redraw();
  std::exception_ptr failure;
  try {
    co_await _vpnPlatform->disconnectTunnel();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || !_isMounted()) co_return;
  if (failure) {
    _showConnectionFailure(failure);
  } else {
    _state.nativeTunnelState = TunnelState::idle;
    _state.step = HomeFlowStep::countries;
  }
  _state.disconnecting = false;
  _redraw();
}

QCoro::Task<void> AuthenticatedHomeFlow::_connectFromTray() {
  if (!_isMounted() || _state.trayConnectRunning) co_return;
  if (_isQuickConnectBusy() || _homeTunnelState() == TunnelState::connected) co_return;
  const QPointer<AuthenticatedHomeFlow> self(this);
  _state.trayConnectRunning = true;
  _showCountries();
  try {
    const std::vector<CountrySummary> countries = co_await _deps.countries.listCountries();
    if (self && _isMounted() && !_isQuickConnectBusy() &&
        _homeTunnelState() != TunnelState::connected) {
      // The home page ignores letter case; the tray takes only the exact code.
      const auto match = std::find_if(countries.begin(), countries.end(), [this](const auto& c) {
        return c.code() == _state.preferredRegionCode;
      });
      if (match == countries.end()) {
        co_await _showCountrySelection();
      } else {
        co_await _handleCountrySelected(*match);
      }
    }
  } catch (const OperationCancelled&) {
  } catch (...) {
    if (self && _isMounted()) _showConnectionFailure(std::current_exception());
  }
  if (self) _state.trayConnectRunning = false;
}

void AuthenticatedHomeFlow::_handleTunnelStopped() {
  // The runner disconnects by itself; the next refresh shows it, and nothing reconnects.
  if (_controller) _controller->cancelAutoReconnect();
}

}  // namespace ferrowyn::ui
