/*
 * Runs connect, reconnect and disconnect as coroutines that publish each step through _setState.
 * _beginOperation and _endOperation bracket an operation and provide the signal others wait on,
 * while _generation tells a resumed connect, reconnect or refresh that its result is no longer
 * wanted. After a wait the QPointer is tested before any member, because the controller may be
 * gone. Failures are carried out of the try block in an exception_ptr, since C++ forbids co_await
 * inside a catch handler. Once connected, a timer drives refreshTunnelState, which may call
 * _reconnect.
 */
#include "ui/features/vpn/presentation/vpn_controller.h"

#include <algorithm>
#include <utility>

#include "ui/core/async/operation_cancelled.h"
#include "ui/core/errors/state_error.h"
#include "ui/features/vpn/platform/vpn_platform_errors.h"

namespace ferrowyn::ui {
namespace {

const QString kConnectFailed = QStringLiteral("Unable to connect to the VPN tunnel.");
const QString kWaitingToReconnect = QStringLiteral("Waiting to reconnect.");
const QString kDisconnectFailed = QStringLiteral("Unable to disconnect the VPN tunnel.");
const QString kStopFailed = QStringLiteral("Unable to stop the VPN tunnel.");
const QString kReadFailed = QStringLiteral("Unable to read the VPN tunnel state.");

// Thrown inside an operation when a wait ended stale; never leaves the operation.
struct StaleOperation {};

// A dependency went away under the operation: passed on to the awaiter, never shown as a
// failure of the tunnel.
bool isCancellation(const std::exception_ptr& error) {
  // Null stands for an operation that did not fail, so callers can ask without testing first.
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const OperationCancelled&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Lies before any present time, so a limit set to it does not hold anything back.
QDateTime epochStart() { return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC); }

// 5 s times 2^(failures - 1), within 5..60 s.
std::chrono::seconds reconnectWait(int failures) {
  // One failure gives 5 s, two 10, three 20, four 40; five double to 80 and are clamped to 60. The
  // loop stops once 60 is reached, so a large count cannot overflow.
  std::chrono::seconds wait{5};
  for (int i = 1; i < failures && wait < std::chrono::seconds(60); ++i) wait *= 2;
  return std::clamp(wait, std::chrono::seconds(5), std::chrono::seconds(60));
}

}  // namespace

VpnController::VpnController(QString accessToken, QString countryCode, WindowsVpnPlatform& platform,
                             QString countryName, VpnRepository& repository,
                             InstallationIdentity& identity, Analytics& analytics, Clock& clock,
                             QObject* parent)
    : QObject(parent),
      _accessToken(std::move(accessToken)),
      _platform(platform),
      _repository(repository),
      _identity(identity),
      _analytics(analytics),
      _clock(clock),
      _nextReconnectTime(epochStart()),
      _nextHealthCheckTime(epochStart()) {
  _state.countryCode = std::move(countryCode);
  _state.countryName = std::move(countryName);
}

// Coroutines still waiting find their QPointer null and return without cleaning up. An owner that
// needs the tunnel closed has to dispose, await operationsEnded and only then destroy the
// controller.
VpnController::~VpnController() { dispose(); }

// ---- state ----

void VpnController::_setState(VpnControllerState next) {
  if (_disposed) return;
  const TunnelState previous = _state.tunnelState;
  // Events follow changes of the tunnel state, so publishing the same state again sends none. The
  // comparison has to come before _state is replaced.
  if (next.tunnelState != previous) {
    QString event;
    if (next.tunnelState == TunnelState::connected) {
      event = QStringLiteral("connection_success");
    } else if (next.tunnelState == TunnelState::error) {
      event = QStringLiteral("connection_failure");
    } else if (next.tunnelState == TunnelState::idle && previous == TunnelState::connected) {
      event = QStringLiteral("connection_disconnect");
    }
    // Not awaited: the event never delays or fails the connection.
    if (!event.isEmpty()) _analytics.send(event, _accessToken);
  }
  _state = std::move(next);
  emit changed();
}

void VpnController::_setError(AppException error) {
  _setState(_state.copyWith({.tunnelState = TunnelState::error, .error = std::move(error)}));
}

Completer<void> VpnController::_beginOperation() {
  _operationInFlight = true;
  _operationSignal.emplace();
  // The caller keeps this copy, because _endOperation clears the member before completing the
  // signal.
  return *_operationSignal;
}

void VpnController::_endOperation(Completer<void> signal) {
  // Cleared before the signal completes, so a waiter that resumes sees no running operation and
  // can begin its own.
  _operationInFlight = false;
  _operationSignal.reset();
  signal.complete();
}

void VpnController::_passOnCancellation(const std::exception_ptr& failure,
                                        Completer<void> signal) {
  if (!isCancellation(failure)) return;
  // Nobody waits on an operation that will not end.
  _endOperation(std::move(signal));
  std::rethrow_exception(failure);
}

// ---- connect ----

QCoro::Task<void> VpnController::connect() {
  // The state can be busy with no operation here, for instance when bootstrap read "connecting"
  // from the runner. A refused connect returns silently.
  if (_disposed || _operationInFlight || _state.isBusy() ||
      _state.tunnelState == TunnelState::connected)
    co_return;
  const QPointer<VpnController> self(this);
  // Also makes a refresh that is still waiting stale, so its older reading cannot overwrite this
  // attempt.
  const int generation = ++_generation;
  Completer<void> signal = _beginOperation();
  bool tunnelRequested = false;
  std::exception_ptr failure;
  try {
    _setState(_state.copyWith(
        {.tunnelState = TunnelState::requestingPermission, .isReconnecting = false}));
    const VpnPreparationResult preparation = co_await _platform.prepareVpn();
    if (!self) co_return;
    if (_isStale(generation)) throw StaleOperation{};
    if (preparation.requestedPermission) _setState(_state);

    _setState(_state.copyWith({.tunnelState = TunnelState::issuingConfig}));
    const QString deviceId = co_await _identity.readOrCreate();
    if (!self) co_return;
    if (_isStale(generation)) throw StaleOperation{};
    const IssuedConfig issued =
        co_await _repository.issueConfig(_accessToken, _state.countryCode, deviceId);
    if (!self) co_return;
    if (_isStale(generation)) throw StaleOperation{};
    // Kept for _reconnect, which uses it again without asking the repository for a new one.
    _lastProfile = issued.config();

    _setState(_state.copyWith({.tunnelState = TunnelState::connecting}));
    // Set before the wait: once the call is out the runner may be bringing up a tunnel, and a
    // cancelled connect must then take it down.
    tunnelRequested = true;
    co_await _platform.connectTunnel(issued.config());
    if (!self) co_return;
    if (_isStale(generation)) throw StaleOperation{};
    const TunnelState reported = co_await _platform.getTunnelState();
    if (!self) co_return;
    if (_isStale(generation)) throw StaleOperation{};

    // Only a confirmed connection turns on auto-reconnect and the monitor. If the runner still
    // reports another state, that state is shown and nothing watches it.
    if (reported == TunnelState::connected) {
      _autoReconnect = true;
      _healthFailures = 0;
      _reconnectAttempts = 0;
      _nextReconnectTime = epochStart();
      _nextHealthCheckTime = _now().addSecs(kHealthCheckSpacing.count());
      _startMonitor();
    }
    _setState(_state.copyWith({.tunnelState = reported}));
  } catch (const StaleOperation&) {
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  _passOnCancellation(failure, signal);
  // A failure of a cancelled attempt is not shown; the clean-up below decides the final state
  // instead.
  if (failure && !_isStale(generation)) _setError(vpnAppException(failure, kConnectFailed));
  if (_isStale(generation)) {
    // Runs before the operation ends, so a disconnect waiting on the signal starts only after this
    // clean-up.
    co_await _cleanUpCancelled(tunnelRequested);
    if (!self) co_return;
  }
  _endOperation(signal);
}

QCoro::Task<void> VpnController::_cleanUpCancelled(bool tunnelRequested) {
  const QPointer<VpnController> self(this);
  std::exception_ptr failure;
  try {
    // Still sent after dispose, when the state changes below no longer have any effect.
    if (tunnelRequested) co_await _platform.disconnectTunnel();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (isCancellation(failure)) std::rethrow_exception(failure);
  if (failure) {
    _setError(vpnAppException(failure, kStopFailed));
  } else {
    _setState(_state.copyWith({.tunnelState = TunnelState::idle, .isReconnecting = false}));
  }
}

// ---- keeping the connection alive ----

QCoro::Task<void> VpnController::refreshTunnelState() {
  if (_disposed || _operationInFlight || _refreshing) co_return;
  const QPointer<VpnController> self(this);
  _refreshing = true;
  // Read, not incremented: a refresh must not make an operation stale, only notice that one began.
  const int generation = _generation;
  try {
    const TunnelState reported = co_await _platform.getTunnelState();
    if (!self) co_return;
    if (_isStale(generation)) throw StaleOperation{};
    const bool reconnecting = _autoReconnect && reported == TunnelState::connecting;
    // Listeners redraw their pages on every notice; a refresh that finds nothing new is silent.
    if (reported != _state.tunnelState || reconnecting != _state.isReconnecting || _state.error) {
      _setState(_state.copyWith({.tunnelState = reported, .isReconnecting = reconnecting}));
    }
    // Here and below StaleOperation also serves as the early exit when there is nothing to do, so
    // that every such path reaches the reset of _refreshing.
    if (!_autoReconnect || isBusyTunnelState(reported)) throw StaleOperation{};

    if (reported == TunnelState::connected) {
      if (_now() < _nextHealthCheckTime) throw StaleOperation{};
      // Moved on before the check, so a check that throws is spaced like any other.
      _nextHealthCheckTime = _now().addSecs(kHealthCheckSpacing.count());
      bool healthy = false;
      try {
        healthy = co_await _platform.checkTunnelHealth();
      } catch (const OperationCancelled&) {
        throw;
      } catch (...) {
        // An error from the check counts as one unhealthy result, while a cancellation ends the
        // refresh.
        healthy = false;
      }
      if (!self) co_return;
      if (_isStale(generation)) throw StaleOperation{};
      // Only failures in a row count: two bad checks and a good one return to 0, and the third bad
      // one in a row goes on to reconnect.
      _healthFailures = healthy ? 0 : _healthFailures + 1;
      if (_healthFailures < kUnhealthyChecksBeforeReconnect) throw StaleOperation{};
    }

    // A tunnel reported idle or error skips the health checks and comes straight here, held back
    // only by the wait after earlier failures.
    if (_now() < _nextReconnectTime) throw StaleOperation{};
    co_await _reconnect(generation);
    if (!self) co_return;
  } catch (...) {
    // Refresh failures are never shown; the next refresh tries again. A cancellation ends
    // the refresh as well: nobody awaits it.
  }
  if (self) _refreshing = false;
}

QCoro::Task<void> VpnController::_reconnect(int generation) {
  // Tested again because a listener told of the new state during the refresh may have cancelled.
  // The caller's generation is kept, so any operation begun since then stops this one.
  if (!_lastProfile || _isStale(generation) || !_autoReconnect) co_return;
  const QPointer<VpnController> self(this);
  const RealityConfig profile = *_lastProfile;
  Completer<void> signal = _beginOperation();
  bool tunnelRequested = false;
  std::exception_ptr failure;
  try {
    _setState(_state.copyWith({.tunnelState = TunnelState::connecting, .isReconnecting = true}));
    co_await _platform.disconnectTunnel();
    if (!self) co_return;
    if (_isStale(generation)) throw StaleOperation{};
    // Set only after the old tunnel was taken down; an attempt cancelled before this point has
    // nothing further to disconnect.
    tunnelRequested = true;
    co_await _platform.connectTunnel(profile);
    if (!self) co_return;
    if (_isStale(generation)) throw StaleOperation{};
    const TunnelState reported = co_await _platform.getTunnelState();
    if (!self) co_return;
    if (_isStale(generation)) throw StaleOperation{};
    // Any other state, even "connecting", counts as a failed attempt and so lengthens the wait.
    if (reported != TunnelState::connected)
      throw StateError("Tunnel recovery did not establish a connection.");
    _healthFailures = 0;
    _reconnectAttempts = 0;
    _nextHealthCheckTime = _now().addSecs(kHealthCheckSpacing.count());
    _setState(_state.copyWith({.tunnelState = TunnelState::connected, .isReconnecting = false}));
  } catch (const StaleOperation&) {
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  _passOnCancellation(failure, signal);
  if (failure && !_isStale(generation)) {
    _reconnectAttempts = std::min(_reconnectAttempts + 1, kMaxCountedReconnectFailures);
    // The time is only looked at by a refresh, so a 5 s wait really ends at the first monitor tick
    // after it, with ticks 15 s apart.
    _nextReconnectTime = _now().addSecs(reconnectWait(_reconnectAttempts).count());
    _setError(vpnAppException(failure, kWaitingToReconnect));
  }
  if (_isStale(generation)) {
    co_await _cleanUpCancelled(tunnelRequested);
    if (!self) co_return;
  }
  _endOperation(signal);
}

void VpnController::_startMonitor() {
  if (!_monitor) _armMonitor();
}

void VpnController::_armMonitor() {
  _monitor = _clock.startTimer(kMonitorPeriod, [this] {
    _firedMonitor = std::move(_monitor);
    // Armed before the refresh, so that a cancelAutoReconnect during the refresh also removes the
    // new timer. If a refresh outlasts the period, the next tick finds _refreshing set and
    // returns.
    _armMonitor();
    refreshTunnelState();
  });
}

// ---- disconnect and the rest ----

QCoro::Task<void> VpnController::disconnect() {
  const QPointer<VpnController> self(this);
  // Comes before the wait: the running connect or reconnect turns stale and leaves at its next
  // check instead of running to its end.
  cancelAutoReconnect();
  // The now stale operation cleans up first.
  co_await operationsEnded();
  if (!self || _disposed) co_return;
  Completer<void> signal = _beginOperation();
  std::exception_ptr failure;
  try {
    _setState(
        _state.copyWith({.tunnelState = TunnelState::disconnecting, .isReconnecting = false}));
    co_await _platform.disconnectTunnel();
    if (!self) co_return;
    // The runner is asked again rather than idle being assumed, so a tunnel that stayed up is
    // shown as such.
    const TunnelState reported = co_await _platform.getTunnelState();
    if (!self) co_return;
    _setState(_state.copyWith({.tunnelState = reported}));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  _passOnCancellation(failure, signal);
  if (failure) _setError(vpnAppException(failure, kDisconnectFailed));
  _endOperation(signal);
}

// Only reads the state and is not an operation. Finding a tunnel already connected does not start
// the monitor or auto-reconnect.
QCoro::Task<void> VpnController::bootstrap() {
  const QPointer<VpnController> self(this);
  std::exception_ptr failure;
  try {
    const TunnelState reported = co_await _platform.getTunnelState();
    if (!self) co_return;
    _setState(_state.copyWith({.tunnelState = reported}));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (isCancellation(failure)) std::rethrow_exception(failure);
  if (failure) _setError(vpnAppException(failure, kReadFailed));
}

QCoro::Task<void> VpnController::operationsEnded() {
  const QPointer<VpnController> self(this);
  // Another operation may have started meanwhile.
  while (self && _operationInFlight && _operationSignal) {
    // The copy stays valid when _endOperation clears the member.
    const Completer<void> running = *_operationSignal;
    co_await running.wait();
  }
}

void VpnController::cancelAutoReconnect() {
  _autoReconnect = false;
  // Running operations are not interrupted; they notice the new number after their current wait
  // and clear _operationInFlight themselves.
  ++_generation;
  _monitor.reset();
  _firedMonitor.reset();
}

void VpnController::dispose() {
  // The destructor calls this again, so a second call must do nothing.
  if (_disposed) return;
  cancelAutoReconnect();
  _disposed = true;
  QObject::disconnect(this, &VpnController::changed, nullptr, nullptr);
}

}  // namespace ferrowyn::ui
