// Sign-out, the change of the signed-in user and the account page's inline sign-in.
#include <QTimer>
#include <algorithm>
#include <ranges>
#include <utility>

#include "ui/app/home_flow/authenticated_home_flow.h"
#include "ui/core/async/operation_cancelled.h"
#include "ui/core/localization/translate.h"
#include "ui/features/auth/data/password_reset_repository.h"
#include "ui/features/auth/presentation/auth_controller.h"
#include "ui/features/auth/presentation/password_reset_screen.h"
#include "ui/features/vpn/platform/vpn_platform.h"
#include "ui/features/vpn/presentation/vpn_controller.h"
#include "ui/shared/navigation/navigator.h"

namespace ferrowyn::ui {

void AuthenticatedHomeFlow::_handleLogout() {
  // Even a second press stops the controller from reconnecting behind the sign-out.
  if (_controller) _controller->cancelAutoReconnect();
  // The flag admits one sign-out at a time; it is cleared when the attempt ends, so a failed one
  // can be repeated.
  if (_state.isSigningOut || !_isMounted()) return;
  _runLogout();
}

// Waits out a running quick connect, brings the tunnel down, and only then signs out. An exception
// in an earlier step skips the later ones, so a tunnel that could not be disconnected leaves
// signOut uncalled. The flow can be destroyed during any wait, so self is checked before members
// are used again.
QCoro::Task<void> AuthenticatedHomeFlow::_runLogout() {
  const QPointer<AuthenticatedHomeFlow> self(this);
  // Set before the first wait: a running quick connect tests this flag between its steps and skips
  // the remaining ones, and new taps are refused meanwhile.
  _state.isSigningOut = true;
  _redraw();
  bool failed = false;
  try {
    if (_quickConnectCompleter) {
      // Waits on a copy, because the quick connect resets the member itself once it has completed
      // it.
      const Completer<void> running = *_quickConnectCompleter;
      co_await running.wait();
      if (!self) co_return;
    }
    const TunnelState reported = co_await _vpnPlatform->getTunnelState();
    if (!self) co_return;
    // Every state but idle and error is disconnected, so a tunnel still connecting is stopped as
    // well. The runner is asked directly because a tunnel can be up with no controller here.
    if (reported != TunnelState::idle && reported != TunnelState::error) {
      co_await _vpnPlatform->disconnectTunnel();
      if (!self) co_return;
    }
    co_await _deps.auth.signOut();
    if (!self) co_return;
    if (_isMounted()) {
      _state.nativeTunnelState = TunnelState::idle;
      _disposeVpnController();
      _redraw();
    }
  } catch (const OperationCancelled&) {
    co_return;
  } catch (...) {
    failed = true;
  }
  if (!self || !_isMounted()) co_return;
  if (failed) _showSnackBar(i18n::tr(QStringLiteral("退出未完成，请检查网络后重试。")), true);
  _state.isSigningOut = false;
  _redraw();
}

// Compares user ids, so a notice that leaves the id alone only redraws. Signing in takes the id
// from nullopt to a value and signing out takes it back; each raises the generation by one.
void AuthenticatedHomeFlow::_handleAuthControllerChanged() {
  const AuthState& auth = _deps.auth.state();
  const std::optional<QString> userId =
      auth.user ? std::optional<QString>(auth.user->id) : std::nullopt;
  if (userId != _state.userId) {
    _state.userId = userId;
    ++_state.sessionGeneration;
    // Pages opened for the previous user go once the current notice has been handled.
    std::vector<QPointer<QWidget>> opened = _pushedRoutes;
    // The flow is the timer's context, so the call is dropped if the flow goes first. The
    // navigator has no such tie and needs its own guarded pointer.
    QPointer<Navigator> navigator(&_deps.navigator);
    QTimer::singleShot(0, this, [this, opened = std::move(opened), navigator] {
      if (!_isMounted() || !navigator) return;
      // Newest page first, so the stack is taken down from the top. Pages opened after the list
      // was copied are not in it and stay.
      for (const QPointer<QWidget>& page : std::views::reverse(opened)) {
        if (page && navigator->contains(page)) navigator->removePage(page);
      }
    });
  }
  if (_isMounted()) _redraw();
}

QCoro::Task<void> AuthenticatedHomeFlow::_handleLogin(QString email, QString password) {
  const QPointer<AuthenticatedHomeFlow> self(this);
  try {
    co_await _deps.auth.login(std::move(email), std::move(password));
  } catch (...) {
    // The auth state carries the failure; the page shows it.
    co_return;
  }
  // A login that returns without throwing is not taken as success; the auth state decides whether
  // the countries page opens.
  if (!self || !_isMounted() || !_isSignedIn()) co_return;
  _showCountries();
}

QCoro::Task<void> AuthenticatedHomeFlow::_handleRegister(QString email, QString password,
                                                         QString verificationCode,
                                                         QString referralCode) {
  try {
    co_await _deps.auth.registerAccount(std::move(email), std::move(password),
                                        std::move(referralCode), std::move(verificationCode));
  } catch (...) {
    // The auth state carries the failure; the page shows it.
  }
}

QCoro::Task<bool> AuthenticatedHomeFlow::_handleRequestRegistrationCode(QString email) {
  co_return co_await _deps.auth.requestRegistrationCode(std::move(email));
}

QCoro::Task<void> AuthenticatedHomeFlow::_showPasswordReset() {
  try {
    // The close callbacks are needed to construct the page, before its pointer exists. They share
    // this holder, which is filled in right after construction; the guarded pointer inside turns
    // null if the page is deleted, making a late close harmless.
    auto opened = std::make_shared<QPointer<QWidget>>();
    const QPointer<Navigator> navigator(&_deps.navigator);
    const auto close = [opened, navigator] {
      if (navigator && *opened) navigator->removePage(*opened);
    };
    auto* page = new PasswordResetScreen(
        std::make_unique<PasswordResetRepository>(_deps.clock, _deps.apiBaseUrl), close, close,
        _deps.language);
    *opened = page;
    co_await _pushTrackedPage(page);
  } catch (...) {
    // OperationCancelled: the navigator went away with the page.
  }
}

// Lists the page in _pushedRoutes while its push is pending, so that a change of user can remove
// it. A failure is held back until the entry is gone and then rethrown to the caller, even when
// the flow itself no longer exists.
QCoro::Task<void> AuthenticatedHomeFlow::_pushTrackedPage(QWidget* page) {
  const QPointer<AuthenticatedHomeFlow> self(this);
  const QPointer<QWidget> tracked(page);
  _pushedRoutes.push_back(tracked);
  std::exception_ptr failure;
  try {
    co_await _deps.navigator.push<bool>(page);
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    // The page may be deleted by now, which nulls both its entry and tracked; the null test drops
    // it along with other dead entries.
    std::erase_if(_pushedRoutes,
                  [&](const QPointer<QWidget>& route) { return !route || route == tracked; });
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace ferrowyn::ui
