/*
 * Runs the signed-in home area: one widget that holds the shell, the current step and the link to
 * the VPN platform. Events from the session, the application lifecycle, the tray, the refresh
 * timer and the pages change _state, and _redraw() then brings the view in line with it. Until a
 * VPN controller exists, the tunnel state is read straight from the platform; once there is one,
 * its own state counts. Coroutines here can outlive the widget, so after an await they check a
 * guarded pointer, and often _isMounted(), before touching members.
 */
#include "ui/app/home_flow/authenticated_home_flow.h"

#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "ui/app/home_flow/home_flow_errors.h"
#include "ui/core/async/operation_cancelled.h"
#include "ui/core/lifecycle/app_lifecycle.h"
#include "ui/core/localization/translate.h"
#include "ui/core/time/clock.h"
#include "ui/features/auth/presentation/auth_controller.h"
#include "ui/features/countries/data/region_preference_store.h"
#include "ui/features/home/presentation/home_screen.h"
#include "ui/features/vpn/platform/vpn_platform.h"
#include "ui/features/vpn/presentation/vpn_controller.h"
#include "ui/features/vpn/presentation/widgets/connect_orb.h"
#include "ui/shared/keyboard/keyboard_mark.h"
#include "ui/shared/overlay/snack_bar_host.h"
#include "ui/shared/shell/windows_desktop_shell.h"

namespace ferrowyn::ui {
namespace {

// Runs a call whose outcome nobody waits for.
QCoro::Task<void> ignoringFailure(QCoro::Task<void> work) {
  // Every exception ends here, cancellation included, so a dropped task never carries an error.
  // The work is held by value and stays alive in this coroutine's frame until it finishes.
  try {
    co_await std::move(work);
  } catch (...) {
  }
}

}  // namespace

// One wait made by _delay(). It is listed in _delays so that _dispose() can stop the timer and
// fail the completer, which wakes the waiting coroutine instead of leaving it suspended.
struct AuthenticatedHomeFlow::PendingDelay {
  std::unique_ptr<ClockTimer> timer;
  Completer<void> done;
};

AuthenticatedHomeFlow::AuthenticatedHomeFlow(HomeFlowDependencies dependencies, QWidget* parent)
    : QWidget(parent), _deps(std::move(dependencies)) {
  setObjectName(QStringLiteral("AuthenticatedHomeFlow"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  _shell = new WindowsDesktopShell(_deps.language, nullptr, {}, this);
  layout->addWidget(_shell);
  // Comes last because starting ends in a redraw, which needs the shell in place.
  _start();
}

AuthenticatedHomeFlow::~AuthenticatedHomeFlow() {
  _dispose();
  // The pages hold callbacks into the flow: they go before the rest of it.
  delete _shell;
  _shell = nullptr;
}

// ---- state and derived values ----

bool AuthenticatedHomeFlow::_isSignedIn() const { return _deps.auth.state().isAuthenticated(); }

bool AuthenticatedHomeFlow::_hasActiveSubscription() const {
  // The current time is part of the question, so the answer can change while the session state
  // stays the same.
  return hasActiveSubscription(_deps.auth.state(), _deps.clock.nowUtc());
}

const VpnControllerState* AuthenticatedHomeFlow::_controllerState() const {
  return _controller ? &_controller->state() : nullptr;
}

bool AuthenticatedHomeFlow::_isQuickConnectBusy() const {
  return ui::isQuickConnectBusy(_state, _controllerState());
}

TunnelState AuthenticatedHomeFlow::_homeTunnelState() const {
  return ui::homeTunnelState(_state, _controllerState());
}

// ---- start, lifecycle and the refresh timer ----

void AuthenticatedHomeFlow::_start() {
  const AuthState& auth = _deps.auth.state();
  if (auth.user) _state.userId = auth.user->id;
  connect(&_deps.auth, &AuthController::changed, this,
          &AuthenticatedHomeFlow::_handleAuthControllerChanged);

  connect(&_deps.lifecycle, &AppLifecycle::resumedChanged, this,
          &AuthenticatedHomeFlow::_handleLifecycleResumed);
  connect(&_deps.lifecycle, &AppLifecycle::detached, this,
          &AuthenticatedHomeFlow::_handleAppDetached);

  // The first state read needs the bridge, so it is made before the reads start.
  _vpnPlatform = _deps.platformFactory();
  _loadPreferredRegion();
  _syncNativeTunnelState();

  // Both callbacks capture this without a guard; _dispose() has to clear them before the flow
  // goes.
  _vpnPlatform->setTrayConnectHandler([this] { return _connectFromTray(); });
  _vpnPlatform->onTunnelStopped = [this] { _handleTunnelStopped(); };

  _loadPreferences();
  _armRefreshTimer();
  _redraw();
}

// Cuts every source of new events first (timer, platform callbacks, signals), then drops the
// controller and finally cancels the waits. The flag makes a repeated call do nothing.
void AuthenticatedHomeFlow::_dispose() {
  if (_disposed) return;
  _disposed = true;
  _refreshTimer.reset();
  if (_vpnPlatform) {
    _vpnPlatform->setTrayConnectHandler({});
    _vpnPlatform->onTunnelStopped = {};
  }
  disconnect(&_deps.lifecycle, nullptr, this, nullptr);
  disconnect(&_deps.auth, nullptr, this, nullptr);
  _disposeVpnController();
  // The list is emptied before the loop, so code woken by fail() can change _delays without
  // disturbing the iteration.
  for (const std::shared_ptr<PendingDelay>& pending : std::exchange(_delays, {})) {
    pending->timer.reset();
    pending->done.fail(std::make_exception_ptr(OperationCancelled()));
  }
}

void AuthenticatedHomeFlow::_handleLifecycleResumed(bool resumed) {
  // Only coming back to the foreground matters: the tunnel may have changed while the application
  // was not active.
  if (!resumed || !_isMounted()) return;
  if (_controller) _controller->refreshTunnelState();
  // With a controller present this read changes nothing, as its result is dropped after the await.
  _syncNativeTunnelState();
}

void AuthenticatedHomeFlow::_handleAppDetached() {
  if (!_isMounted()) return;
  // Called off first, so that a pending reconnect does not bring the tunnel back up after the
  // disconnect below.
  if (_controller) _controller->cancelAutoReconnect();
  // The controller disconnects only a tunnel it reports as connected. In every other case, such as
  // no controller or one still connecting, the platform is told directly, and a failure is
  // ignored.
  if (_controller == nullptr || _controller->state().tunnelState != TunnelState::connected) {
    ignoringFailure(_vpnPlatform->disconnectTunnel());
  } else {
    _controller->disconnect();
  }
}

void AuthenticatedHomeFlow::_armRefreshTimer() {
  _refreshTimer = _deps.clock.startTimer(kRefreshPeriod, [this] {
    // This callback belongs to the timer that has just fired. Re-arming assigns _refreshTimer and
    // would destroy that timer in the middle of its own callback, so it is parked here until the
    // next firing replaces it.
    _firedRefreshTimer = std::move(_refreshTimer);
    _armRefreshTimer();
    _refreshTick();
  });
}

QCoro::Task<void> AuthenticatedHomeFlow::_refreshTick() {
  // A tick is skipped, not queued, while the previous one is still waiting or a quick connect is
  // under way; the timer is already armed for the next period.
  if (!_isMounted() || _state.refreshTickRunning || _isQuickConnectBusy()) co_return;
  const QPointer<AuthenticatedHomeFlow> self(this);
  _state.refreshTickRunning = true;
  try {
    if (_controller) {
      const QPointer<VpnController> controller(_controller);
      co_await controller->refreshTunnelState();
    } else {
      co_await _syncNativeTunnelState();
    }
  } catch (...) {
  }
  // Reached after a failure too; if the flag stayed set, every later tick would be skipped.
  if (self) _state.refreshTickRunning = false;
}

QCoro::Task<void> AuthenticatedHomeFlow::_syncNativeTunnelState() {
  const QPointer<AuthenticatedHomeFlow> self(this);
  TunnelState reported = TunnelState::idle;
  try {
    reported = co_await _vpnPlatform->getTunnelState();
  } catch (...) {
    // A failed read keeps the last known state.
    co_return;
  }
  // The controller is checked after the await because it may have been created meanwhile, and then
  // this older reading must not override it.
  if (!self || !_isMounted() || _controller) co_return;
  if (_state.nativeTunnelState == reported) co_return;
  _state.nativeTunnelState = reported;
  _redraw();
}

QCoro::Task<void> AuthenticatedHomeFlow::_loadPreferredRegion() {
  const QPointer<AuthenticatedHomeFlow> self(this);
  std::optional<QString> stored;
  try {
    stored = co_await _deps.regions.readSelectedRegion();
  } catch (...) {
    co_return;
  }
  // A region the user picked while the read was under way wins over the stored one.
  if (!self || !_isMounted() || _state.regionPicked || !stored) co_return;
  if (*stored == _state.preferredRegionCode) co_return;
  _state.preferredRegionCode = *stored;
  _redraw();
}

QCoro::Task<void> AuthenticatedHomeFlow::_loadPreferences() {
  const QPointer<AuthenticatedHomeFlow> self(this);
  try {
    co_await _vpnPlatform->loadPreferences();
  } catch (...) {
    // After a failure preferencesLoaded is left as it was, and nothing is redrawn.
    co_return;
  }
  if (!self || !_isMounted()) co_return;
  _state.preferencesLoaded = true;
  _redraw();
}

// Waits on the injected clock. Normally the timer completes the completer and the entry is removed
// from _delays; when the flow is disposed first, the wait throws OperationCancelled, so callers
// must expect that exception.
QCoro::Task<void> AuthenticatedHomeFlow::_delay(std::chrono::milliseconds delay) {
  const QPointer<AuthenticatedHomeFlow> self(this);
  auto pending = std::make_shared<PendingDelay>();
  // The copy shares its outcome with pending->done, so either the timer or _dispose() can end the
  // same wait.
  Completer<void> done = pending->done;
  pending->timer = _deps.clock.startTimer(delay, [done]() mutable { done.complete(); });
  _delays.push_back(pending);
  co_await done.wait();
  if (!self) throw OperationCancelled();
  std::erase(_delays, pending);
}

// ---- page switches ----

void AuthenticatedHomeFlow::_showCountries() {
  _state.step = HomeFlowStep::countries;
  _redraw();
}

void AuthenticatedHomeFlow::_showAccount() {
  _state.step = HomeFlowStep::account;
  _redraw();
}

QCoro::Task<void> AuthenticatedHomeFlow::_showCountrySelection() {
  const QPointer<AuthenticatedHomeFlow> self(this);
  bool active = false;
  try {
    active = co_await _ensureActiveSubscription();
  } catch (...) {
  }
  if (!self || !_isMounted()) co_return;
  if (active) {
    _state.step = HomeFlowStep::countrySelection;
    _redraw();
    co_return;
  }
  _state.step = HomeFlowStep::account;
  _redraw();
  _showSnackBar(i18n::tr(QStringLiteral("请先登录并开通订阅")));
}

void AuthenticatedHomeFlow::_handleSubscribe() {
  if (_isSignedIn()) {
    _state.step = HomeFlowStep::subscription;
    _redraw();
    return;
  }
  _state.step = HomeFlowStep::account;
  _redraw();
  _showSnackBar(i18n::tr(QStringLiteral("请先登录后再开通订阅")));
}

void AuthenticatedHomeFlow::_showRedeem() {
  if (_isSignedIn()) {
    _state.step = HomeFlowStep::redeem;
    _redraw();
    return;
  }
  _state.step = HomeFlowStep::account;
  _redraw();
  _showSnackBar(i18n::tr(QStringLiteral("请先登录后再使用兑换券")));
}

void AuthenticatedHomeFlow::_handlePreferredCountrySelected(const CountrySummary& country) {
  // The chosen row goes with its page; the orb that now connects to the country is what comes
  // next, and the keyboard goes straight to it rather than to the home page's first control.
  const bool hadKeyboard = letGoOfKeyboard(_page);
  // Set before anything else can run, so a stored region that arrives late does not replace this
  // choice.
  _state.regionPicked = true;
  _state.preferredRegionCode = country.code();
  _state.step = HomeFlowStep::countries;
  _redraw();
  // Looked up after the redraw, which has put the new page in _page. The orb gets the focus only
  // if the old page had the keyboard.
  if (auto* home = qobject_cast<HomeScreen*>(_page); hadKeyboard && home != nullptr) {
    home->orb()->setFocus(Qt::OtherFocusReason);
  }
  // The choice already holds for this run; a failed write only means it is not stored.
  ignoringFailure(_deps.regions.writeSelectedRegion(country.code()));
}

// Answers from the known session when it can and asks the server only for a signed-in user without
// an active subscription. After one successful refresh the same test is repeated. An exception
// from the refresh reaches the caller.
QCoro::Task<bool> AuthenticatedHomeFlow::_ensureActiveSubscription() {
  if (_hasActiveSubscription()) co_return true;
  if (!_isSignedIn()) co_return false;
  const QPointer<AuthenticatedHomeFlow> self(this);
  const bool refreshed = co_await _deps.auth.refreshSession();
  if (!self || !_isMounted() || !refreshed) co_return false;
  co_return _hasActiveSubscription();
}

// ---- mode changes ----

QCoro::Task<void> AuthenticatedHomeFlow::_changeWindowsMode(MihomoRoutingMode mode) {
  const QPointer<AuthenticatedHomeFlow> self(this);
  bool saved = false;
  try {
    co_await _vpnPlatform->setRoutingMode(mode);
    saved = true;
  } catch (...) {
  }
  if (!self || !_isMounted()) co_return;
  if (saved) {
    _redraw();
  } else {
    // The message uses the standard placement, as the last argument asks.
    _showSnackBar(i18n::tr(QStringLiteral("无法保存连接模式，请稍后重试")), true);
    // The control shows the mode that is still in force.
    _redraw();
  }
}

QCoro::Task<void> AuthenticatedHomeFlow::_changeWindowsCapture(WindowsCaptureMode mode) {
  const QPointer<AuthenticatedHomeFlow> self(this);
  bool saved = false;
  try {
    co_await _vpnPlatform->setCaptureMode(mode);
    saved = true;
  } catch (...) {
  }
  if (!self || !_isMounted()) co_return;
  if (!saved) _showSnackBar(i18n::tr(QStringLiteral("无法切换网络模式，请先断开连接")), true);
  // Redrawn in both cases, so that after a refusal the control goes back to the mode in force.
  _redraw();
}

// ---- messages ----

void AuthenticatedHomeFlow::_showConnectionFailure(const std::exception_ptr& error) {
  _showSnackBar(connectionFailureText(error));
}

void AuthenticatedHomeFlow::_showSnackBar(const QString& text, bool standardPlacement) {
  SnackBar bar(text);
  if (standardPlacement) bar.standardPlacement();
  SnackBarHost::of(this)->showSnackBar(std::move(bar));
}

// Ownership follows Qt's rule: a given parent deletes the flow, and without one the caller must.
QWidget* createAuthenticatedHomeFlow(HomeFlowDependencies dependencies, QWidget* parent) {
  return new AuthenticatedHomeFlow(std::move(dependencies), parent);
}

}  // namespace ferrowyn::ui
