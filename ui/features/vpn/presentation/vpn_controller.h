#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <memory>
#include <optional>

#include "ui/core/async/completer.h"
#include "ui/core/device/installation_identity.h"
#include "ui/core/diagnostics/analytics.h"
#include "ui/core/time/clock.h"
#include "ui/features/vpn/data/vpn_repository.h"
#include "ui/features/vpn/domain/reality_config.h"
#include "ui/features/vpn/platform/vpn_platform.h"
#include "ui/features/vpn/presentation/vpn_controller_state.h"

namespace ferrowyn::ui {

// Drives one connection to one country for the signed-in user: prepare, fetch a profile,
// connect, then keep the connection alive on its own. The runner is the authority on the
// state: it is read again after every operation. One operation (connect, reconnect or
// disconnect) runs at a time; every result is compared with the generation after each wait,
// and a connect or reconnect that went stale after asking the runner to connect disconnects
// again. With auto-reconnect on, a refresh that finds the tunnel lost, or three failed health
// checks at least 30 s apart, reconnect with the same profile after a back-off of 5, 10, 20, 40
// and then 60 s. Failures never reach callers; they end in the state.
class VpnController final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds kMonitorPeriod{15};
  static constexpr std::chrono::seconds kHealthCheckSpacing{30};
  static constexpr int kUnhealthyChecksBeforeReconnect = 3;
  static constexpr int kMaxCountedReconnectFailures = 5;

  // Every reference must outlive the controller. accessToken is sent with the profile request
  // and the analytics events; it is never refreshed here.
  VpnController(QString accessToken, QString countryCode, WindowsVpnPlatform& platform,
                QString countryName, VpnRepository& repository, InstallationIdentity& identity,
                Analytics& analytics, Clock& clock, QObject* parent = nullptr);
  ~VpnController() override;

  const VpnControllerState& state() const { return _state; }

  QCoro::Task<void> connect();
  QCoro::Task<void> disconnect();
  // Takes the runner's state (notifying only when it differs), and with auto-reconnect on
  // checks health and reconnects.
  QCoro::Task<void> refreshTunnelState();
  QCoro::Task<void> bootstrap();
  // Auto-reconnect off, every running operation stale, the monitor stopped.
  void cancelAutoReconnect();
  // After this the controller changes no state and notifies nobody.
  void dispose();
  // Resolves once no operation runs; a connect or reconnect that went stale (also by dispose)
  // has run its clean-up by then.
  QCoro::Task<void> operationsEnded();

  bool autoReconnect() const { return _autoReconnect; }
  bool operationInFlight() const { return _operationInFlight; }

 signals:
  void changed();

 private:
  QCoro::Task<void> _reconnect(int generation);
  QCoro::Task<void> _cleanUpCancelled(bool tunnelRequested);
  bool _isStale(int generation) const { return _disposed || generation != _generation; }
  Completer<void> _beginOperation();
  void _endOperation(Completer<void> signal);
  // Ends the operation and rethrows when the failure is a cancellation; returns otherwise.
  void _passOnCancellation(const std::exception_ptr& failure, Completer<void> signal);
  void _setState(VpnControllerState next);
  void _setError(AppException error);
  void _startMonitor();
  void _armMonitor();
  QDateTime _now() const { return _clock.nowUtc(); }

  QString _accessToken;
  WindowsVpnPlatform& _platform;
  VpnRepository& _repository;
  InstallationIdentity& _identity;
  Analytics& _analytics;
  Clock& _clock;
  VpnControllerState _state;

  std::optional<RealityConfig> _lastProfile;
  bool _autoReconnect = false;
  bool _operationInFlight = false;
  std::optional<Completer<void>> _operationSignal;
  bool _refreshing = false;
  bool _disposed = false;
  int _generation = 0;
  int _healthFailures = 0;
  int _reconnectAttempts = 0;
  QDateTime _nextReconnectTime;
  QDateTime _nextHealthCheckTime;
  // The monitor re-arms itself from its own callback, so the timer that fired is kept one
  // period longer instead of being destroyed inside its callback.
  std::unique_ptr<ClockTimer> _monitor;
  std::unique_ptr<ClockTimer> _firedMonitor;
};

}  // namespace ferrowyn::ui
