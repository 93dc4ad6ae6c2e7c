#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/app/home_flow/home_flow_state.h"
#include "ui/app/router/home_flow_dependencies.h"
#include "ui/core/async/completer.h"
#include "ui/features/countries/domain/country_summary.h"
#include "ui/features/devices/domain/device_snapshot.h"
#include "ui/features/redeem/domain/redeem_result.h"
#include "ui/features/referrals/domain/referral_summary.h"
#include "ui/features/subscriptions/domain/payment_order.h"
#include "ui/features/subscriptions/domain/subscription_plan.h"
#include "ui/features/vpn/platform/mihomo_config.h"

namespace ferrowyn::ui {

class ClockTimer;
class DeviceRepository;
class ReferralRepository;
class VpnController;
class WindowsDesktopShell;

// What the signed-in user sees: the desktop shell around one of five pages (home, country
// selection, plans, vouchers, account). The flow owns the connection for the whole signed-in
// session: the orb's and the tray's quick connect (guards, a 3-2-1 countdown with a session
// refresh, then a new connection controller), the disconnect, a 2 s refresh of the runner's
// state, the runner's tray calls, the lifecycle, the two mode choices and sign-out.
//
// Everything runs on the event loop; flags keep overlapping actions apart, and every wait is
// followed by a check that the flow still exists and no sign-out started meanwhile. The
// tunnel is never disconnected by the flow's destruction; only quitting the application
// (the lifecycle's detached notice) does that.
class AuthenticatedHomeFlow final : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds kRefreshPeriod{2};
  static constexpr std::chrono::seconds kCountdownStep{1};

  AuthenticatedHomeFlow(HomeFlowDependencies dependencies, QWidget* parent = nullptr);
  ~AuthenticatedHomeFlow() override;

  const HomeFlowState& state() const { return _state; }
  VpnController* controller() const { return _controller; }
  WindowsVpnPlatform& platform() { return *_vpnPlatform; }
  WindowsDesktopShell* shell() const { return _shell; }
  // The page the shell shows for the current step.
  QWidget* page() const { return _page; }
  TunnelState homeTunnelState() const { return _homeTunnelState(); }
  bool isQuickConnectBusy() const { return _isQuickConnectBusy(); }

 private:
  // ---- state and derived values (authenticated_home_flow.cpp) ----
  bool _isMounted() const { return !_disposed; }
  bool _isSignedIn() const;
  bool _hasActiveSubscription() const;
  bool _isQuickConnectBusy() const;
  TunnelState _homeTunnelState() const;
  const VpnControllerState* _controllerState() const;

  // ---- start, lifecycle and the refresh timer (authenticated_home_flow.cpp) ----
  void _start();
  void _dispose();
  void _handleLifecycleResumed(bool resumed);
  void _handleAppDetached();
  void _armRefreshTimer();
  QCoro::Task<void> _refreshTick();
  QCoro::Task<void> _syncNativeTunnelState();
  QCoro::Task<void> _loadPreferredRegion();
  QCoro::Task<void> _loadPreferences();
  // Resolves after the delay on the flow's clock; ends with OperationCancelled when the flow
  // goes first.
  QCoro::Task<void> _delay(std::chrono::milliseconds delay);

  // ---- page switches and mode changes (authenticated_home_flow.cpp) ----
  void _showCountries();
  void _showAccount();
  QCoro::Task<void> _showCountrySelection();
  void _handleSubscribe();
  void _showRedeem();
  void _handlePreferredCountrySelected(const CountrySummary& country);
  QCoro::Task<bool> _ensureActiveSubscription();
  QCoro::Task<void> _changeWindowsMode(MihomoRoutingMode mode);
  QCoro::Task<void> _changeWindowsCapture(WindowsCaptureMode mode);
  void _showConnectionFailure(const std::exception_ptr& error);
  void _showSnackBar(const QString& text, bool standardPlacement = false);

  // ---- quick connect and disconnect (home_flow_quick_connect.cpp) ----
  QCoro::Task<void> _handleCountrySelected(CountrySummary country);
  QCoro::Task<void> _runQuickConnect(CountrySummary country);
  QCoro::Task<void> _runQuickConnectCountdown();
  VpnController* _createVpnControllerForCountry(const CountrySummary& country);
  void _replaceVpnController(VpnController* controller);
  void _disposeVpnController();
  void _handleVpnControllerChanged();
  QCoro::Task<void> _disconnectQuickConnect();
  QCoro::Task<void> _disconnectNativeTunnel();
  QCoro::Task<void> _connectFromTray();
  void _handleTunnelStopped();

  // ---- session (home_flow_session.cpp) ----
  void _handleLogout();
  QCoro::Task<void> _runLogout();
  void _handleAuthControllerChanged();
  QCoro::Task<void> _handleLogin(QString email, QString password);
  QCoro::Task<void> _handleRegister(QString email, QString password, QString verificationCode,
                                    QString referralCode);
  QCoro::Task<bool> _handleRequestRegistrationCode(QString email);
  QCoro::Task<void> _showPasswordReset();
  // Pushes the page over the flow on the router's navigator and waits until it is closed; while
  // open it is one of the pushed routes, removed when the signed-in user changes.
  QCoro::Task<void> _pushTrackedPage(QWidget* page);

  // ---- orders, referrals, devices and vouchers (authenticated_home_flow_commerce.cpp) ----
  std::optional<QString> _currentUserId() const;
  // Still mounted, with the same session generation and signed-in user.
  bool _isSameSession(int generation, const std::optional<QString>& userId) const;
  // Fails with the state error of the key unless the flow still has that session.
  static void _requireSession(const QPointer<AuthenticatedHomeFlow>& self, int generation,
                              const std::optional<QString>& userId, const QString& key);
  // Runs an authorised request for the current session: one session refresh and a second
  // attempt after a 401; a state error once the signed-in user changed meanwhile.
  template <typename T>
  QCoro::Task<T> _withPaymentToken(std::function<QCoro::Task<T>(QString)> action);
  QCoro::Task<void> _handleSubscribePlan(SubscriptionPlan plan);
  std::function<QCoro::Task<PaymentOrder>(QString)> _orderCreation(QString planId,
                                                                   QString userId);
  QCoro::Task<void> _openPayment(PaymentOrder order);
  QWidget* _paymentPage(PaymentOrder order);
  QCoro::Task<PaymentOrder> _refreshPaymentOrder(QString orderId, std::optional<QString> userId);
  std::function<QCoro::Task<PaymentOrder>(QString)> _orderReading(QString orderId);
  QCoro::Task<void> _refreshAfterPayment(int generation, std::optional<QString> userId);
  QCoro::Task<void> _showOrders();
  QWidget* _orderListPage();
  QCoro::Task<void> _showReferrals();
  QWidget* _referralPage(std::shared_ptr<ReferralRepository> repository, int generation,
                         std::optional<QString> userId);
  QCoro::Task<ReferralSummary> _loadReferralSummary(std::shared_ptr<ReferralRepository> repository,
                                                    int generation, std::optional<QString> userId);
  QCoro::Task<void> _showDevices();
  QWidget* _devicePage(std::shared_ptr<DeviceRepository> repository, int generation,
                       std::optional<QString> userId);
  QCoro::Task<DeviceSnapshot> _loadDevices(std::shared_ptr<DeviceRepository> repository,
                                           int generation, std::optional<QString> userId);
  std::function<QCoro::Task<DeviceSnapshot>(QString)> _deviceBinding(
      std::shared_ptr<DeviceRepository> repository, int generation, std::optional<QString> userId);
  QCoro::Task<DeviceSnapshot> _bindAndListDevices(std::shared_ptr<DeviceRepository> repository,
                                                  int generation, std::optional<QString> userId,
                                                  QString token);
  QCoro::Task<void> _removeDevice(std::shared_ptr<DeviceRepository> repository, int generation,
                                  std::optional<QString> userId, BoundDevice device);
  std::function<QCoro::Task<void>(QString)> _deviceRemoval(
      std::shared_ptr<DeviceRepository> repository, QString deviceId);
  QCoro::Task<void> _handleApplyRedeemCode(QString code);
  QCoro::Task<void> _handleClaimFreeWeek();
  QCoro::Task<void> _runRedeemAction(std::function<QCoro::Task<RedeemResult>(QString)> action);
  void _applyRedeemResult(const RedeemResult& result);

  // ---- drawing (home_flow_drawing.cpp) ----
  void _redraw();
  QWidget* _buildPage();
  void _updatePage();

  HomeFlowDependencies _deps;
  HomeFlowState _state;
  // Shared with a disposed controller whose operation still cleans up (_disposeVpnController).
  std::shared_ptr<WindowsVpnPlatform> _vpnPlatform;
  // Owned (a child of the flow); at most one.
  VpnController* _controller = nullptr;
  std::optional<Completer<void>> _quickConnectCompleter;
  // Pages pushed over the flow, in the order they were pushed.
  std::vector<QPointer<QWidget>> _pushedRoutes;
  bool _disposed = false;

  std::unique_ptr<ClockTimer> _refreshTimer;
  // The timer that fired, kept until its callback has returned.
  std::unique_ptr<ClockTimer> _firedRefreshTimer;
  // The waits of _delay(), failed when the flow goes.
  struct PendingDelay;
  std::vector<std::shared_ptr<PendingDelay>> _delays;

  WindowsDesktopShell* _shell = nullptr;
  // The step whose page the shell shows.
  std::optional<HomeFlowStep> _shownStep;
  QPointer<QWidget> _page;
};

// The router's factory for the home route.
QWidget* createAuthenticatedHomeFlow(HomeFlowDependencies dependencies, QWidget* parent = nullptr);

}  // namespace ferrowyn::ui
