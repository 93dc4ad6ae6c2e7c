/*
 * Runs the sign-in operations against the repository and publishes their outcomes as whole
 * AuthState values through _setState. An operation can be suspended while the controller is
 * destroyed or another operation starts. Each one therefore checks a QPointer after its co_await,
 * and those that use the generation compare it before touching the state. Operations that replace
 * the session raise the generation first, while refreshSession only reads it.
 */
#include "ui/features/auth/presentation/auth_controller.h"

#include <QPointer>

namespace ferrowyn::ui {

AuthController::AuthController(std::unique_ptr<AuthRepository> repository, QObject* parent)
    : QObject(parent), _repository(std::move(repository)) {}

void AuthController::_setState(AuthState state) {
  // Stored before the signal, so a directly connected slot that reads state() sees the new value.
  _state = std::move(state);
  emit changed();
}

QCoro::Task<void> AuthController::bootstrap() {
  QPointer<AuthController> self(this);
  // Set before the busy state is published, so listeners to changed() already see
  // isBootstrapping() as true.
  _isBootstrapping = true;
  const int generation = _capture();
  _setState(AuthState::busy());
  const auto result = co_await _repository->restoreSession();
  // The self check must come first, because _generation is a member of an object that may be gone.
  // If bootstrap captured 1 and a login then raised the generation to 2, the late restore result
  // is dropped here.
  if (!self || generation != _generation) co_return;
  if (result.isFailure()) {
    // The splash page stays, with its retry.
    _setState(AuthState{result.error(), AuthStatus::error, std::nullopt, std::nullopt});
    co_return;
  }
  // Not reached on failure, so isBootstrapping() stays true until a retry succeeds or another
  // operation, such as a login, clears it.
  _isBootstrapping = false;
  const std::optional<AuthSession>& session = result.value();
  if (!session) {
    _setState(AuthState::signedOut());
  } else {
    _setState(AuthState{std::nullopt, AuthStatus::authenticated, session->user, session->tokens});
  }
}

QCoro::Task<void> AuthController::login(QString email, QString password) {
  // Not a coroutine itself: it makes the repository call and returns the task of
  // _applyAuthentication, which login and registration share.
  return _applyAuthentication(_repository->login(std::move(email), std::move(password)));
}

QCoro::Task<void> AuthController::registerAccount(QString email, QString password,
                                                  QString referralCode, QString verificationCode) {
  return _applyAuthentication(_repository->registerAccount(
      std::move(email), std::move(password), std::move(referralCode), std::move(verificationCode)));
}

QCoro::Task<void> AuthController::_applyAuthentication(QCoro::Task<Result<AuthSession>> pending) {
  // The repository call was made by the caller; the queue starts it on a later turn, so these
  // state changes still come first.
  QPointer<AuthController> self(this);
  // A login ends the bootstrap phase at once, whatever its result; a restore still pending is
  // outdated by the capture below.
  _isBootstrapping = false;
  const int generation = _capture();
  _setState(AuthState::busy());
  const Result<AuthSession> result = co_await pending;
  if (!self || generation != _generation) co_return;
  if (result.isFailure()) {
    _setState(AuthState{result.error(), AuthStatus::error, std::nullopt, std::nullopt});
  } else {
    _setState(AuthState{std::nullopt, AuthStatus::authenticated, result.value().user,
                        result.value().tokens});
  }
}

QCoro::Task<bool> AuthController::requestRegistrationCode(QString email) {
  QPointer<AuthController> self(this);
  // No generation is taken, so asking for a code does not invalidate a pending operation, and no
  // busy state is published.
  const Result<void> result = co_await _repository->requestRegistrationCode(std::move(email));
  if (!self) co_return false;
  if (result.isFailure()) {
    _setState(AuthState{result.error(), AuthStatus::error, std::nullopt, std::nullopt});
    co_return false;
  }
  // Clears the error of an earlier refusal once a code has been sent. An error that still holds a
  // user is left alone.
  if (_state.status == AuthStatus::error && !_state.user) _setState(AuthState::signedOut());
  co_return true;
}

QCoro::Task<bool> AuthController::refreshSession() {
  QPointer<AuthController> self(this);
  // Read without raising it, so a login or sign-out begun during the wait wins over this refresh.
  const int generation = _generation;
  const auto result = co_await _repository->restoreSession();
  if (!self || generation != _generation) co_return false;
  if (result.isFailure()) {
    // The user and tokens are carried into the error state, which keeps isAuthenticated() true
    // when both are held.
    _setState(AuthState{result.error(), AuthStatus::error, _state.user, _state.tokens});
    co_return false;
  }
  const std::optional<AuthSession>& session = result.value();
  // Success without a session means that there is nothing to restore, so the state becomes signed
  // out, not an error.
  if (!session) {
    _setState(AuthState::signedOut());
    co_return false;
  }
  _setState(AuthState{std::nullopt, AuthStatus::authenticated, session->user, session->tokens});
  co_return true;
}

QCoro::Task<void> AuthController::signOut() {
  QPointer<AuthController> self(this);
  // Raised before the wait, so the results of operations already running are dropped even while
  // the sign-out is in progress.
  _capture();
  co_await _repository->signOut();
  if (!self) co_return;
  _setState(AuthState::signedOut());
}

QCoro::Task<void> AuthController::clearConfirmedRevokedSession() {
  QPointer<AuthController> self(this);
  const int generation = _capture();
  co_await _repository->clearConfirmedRevokedSession();
  // A login started during the clearing has raised the generation, and its state must not be
  // overwritten with signed out.
  if (!self || generation != _generation) co_return;
  _isBootstrapping = false;
  _setState(AuthState::signedOut());
}

void AuthController::applySubscriptionSnapshot(std::optional<QDateTime> expiresAt,
                                               std::optional<QString> planId) {
  // The user and tokens are tested as well because isAuthenticated() accepts the authenticated
  // status alone, and the user is dereferenced below. When a failed refresh left an error beside
  // the session, the new state drops that error.
  if (!_state.isAuthenticated() || !_state.user || !_state.tokens) return;
  _setState(AuthState{std::nullopt, AuthStatus::authenticated,
                      _state.user->copyWith(std::move(expiresAt), std::move(planId)),
                      _state.tokens});
}

void AuthController::clearError() {
  if (_state.status == AuthStatus::error) _setState(AuthState::signedOut());
}

}  // namespace ferrowyn::ui
