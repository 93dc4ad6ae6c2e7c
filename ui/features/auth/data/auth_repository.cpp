/*
 * Talks to the account service and keeps the outcome as two JSON entries in the secure store, the
 * token pair and the user. The public calls that touch these entries push a private coroutine onto
 * _queue, so a refresh, a sign-in and a clearing do not interleave their writes. Restore and
 * sign-out send through _sendSignedIn, which may replace the stored pair with a refreshed one;
 * sign-in and registration share _authenticate. Tokens are written before the user and removed
 * before it, because restoring starts from the tokens and a user entry alone counts as signed out.
 */
#include "ui/features/auth/data/auth_repository.h"

#include <chrono>
#include <exception>
#include <nlohmann/json.hpp>

#include "ui/core/async/operation_cancelled.h"
#include "ui/core/errors/app_exception.h"
#include "ui/core/network/api_envelope.h"
#include "ui/core/network/api_failures.h"
#include "ui/core/storage/secure_store_error.h"

namespace ferrowyn::ui {
namespace {

using Json = nlohmann::ordered_json;
using RestoreResult = Result<std::optional<AuthSession>>;

const QString kRestoring = QStringLiteral("restoring your session");
const QString kRefreshing = QStringLiteral("refreshing your session");
const QString kSigningOut = QStringLiteral("signing out");
const QString kSigningIn = QStringLiteral("signing in");
const QString kCreatingAccount = QStringLiteral("creating your account");
const QString kRequestingCode = QStringLiteral("requesting your registration code");

const QString kMePath = QStringLiteral("/api/v1/me");
const QString kRefreshPath = QStringLiteral("/api/v1/auth/refresh");
const QString kLogoutPath = QStringLiteral("/api/v1/auth/logout");

const QString kAccountServiceUnreachable = QStringLiteral("Failed to reach the account service.");
const NetworkFailureTexts kRestoreFailures{kAccountServiceUnreachable, kAccountServiceUnreachable};
const NetworkFailureTexts kRegistrationCodeFailures{
    QStringLiteral("Timed out while requesting your registration code."),
    QStringLiteral("Failed to reach the registration service.")};

// The action is set inside a sentence, so it must be a lowercase phrase without a full stop:
// "signing in" gives "Timed out while signing in."
NetworkFailureTexts authenticationFailures(const QString& action) {
  return {QStringLiteral("Timed out while ") + action + QLatin1Char('.'),
          kAccountServiceUnreachable};
}

AppException malformedRefresh() {
  return AppException(AppExceptionType::unexpected, QStringLiteral("Malformed refresh response."));
}

// Throws on text that is not JSON. _restore turns that into its unparsable case, _readUserSafe
// into having no cached user.
Json parseStored(const QString& text) { return Json::parse(text.toStdString()); }

// The "tokens" object of a refresh answer that passed the envelope rules.
SessionTokens tokensFromRefresh(const Json& decoded) {
  const Json data = ApiEnvelope::dataObject(decoded);
  const auto tokens = data.find("tokens");
  if (tokens == data.end() || !tokens->is_object()) throw malformedRefresh();
  return SessionTokens::fromJson(*tokens);
}

AuthSession sessionFrom(const Json& decoded) {
  // The iterators below point into this local value, so it has to live until both fromJson calls
  // are done.
  const Json data = ApiEnvelope::dataObject(decoded);
  const auto user = data.find("user");
  const auto tokens = data.find("tokens");
  if (user == data.end() || !user->is_object() || tokens == data.end() || !tokens->is_object()) {
    throw AppException(AppExceptionType::unexpected,
                       QStringLiteral("Malformed authentication payload."));
  }
  return AuthSession{CurrentUser::fromJson(*user), SessionTokens::fromJson(*tokens)};
}

}  // namespace

AuthRepository::AuthRepository(SecureStore& store, InstallationIdentity& identity, Clock& clock,
                               QString apiBaseUrl)
    : _api(clock, std::move(apiBaseUrl)), _store(store), _identity(identity) {}

// ---- queued operations ----

QCoro::Task<RestoreResult> AuthRepository::restoreSession() {
  return _queue.run<RestoreResult>([this] { return _restore(); });
}

QCoro::Task<Result<AuthSession>> AuthRepository::login(QString email, QString password) {
  // The job may start after login has returned, so it captures copies of the arguments, never
  // references.
  return _queue.run<Result<AuthSession>>([this, email, password] {
    return _authenticate(kSigningIn, email, password, QStringLiteral("/api/v1/auth/login"),
                         std::nullopt, QString());
  });
}

QCoro::Task<Result<AuthSession>> AuthRepository::registerAccount(QString email, QString password,
                                                                 QString referralCode,
                                                                 QString verificationCode) {
  return _queue.run<Result<AuthSession>>([this, email, password, referralCode, verificationCode] {
    // The last two arguments are in the opposite order to the public signature. Swapping them
    // would still compile, since a QString converts to the optional.
    return _authenticate(kCreatingAccount, email, password, QStringLiteral("/api/v1/auth/register"),
                         verificationCode, referralCode);
  });
}

QCoro::Task<void> AuthRepository::signOut() {
  return _queue.run<void>([this] { return _signOut(); });
}

// Queued like the rest, so the removal cannot fall between the token write and the user write of a
// running sign-in.
QCoro::Task<void> AuthRepository::clearConfirmedRevokedSession() {
  return _queue.run<void>([this] { return _clear(); });
}

// Bypasses the queue because it neither reads nor writes the stored session, so it need not wait
// for a slow restore or sign-in.
QCoro::Task<Result<void>> AuthRepository::requestRegistrationCode(QString email) {
  return _requestRegistrationCode(std::move(email));
}

// ---- restore ----

QCoro::Task<RestoreResult> AuthRepository::_restore() {
  std::optional<SessionTokens> stored;
  std::exception_ptr readError;
  bool unparsable = false;
  try {
    stored = co_await _readTokens();
  } catch (const SecureStoreError&) {
    // A store that fails to read says nothing about the entries themselves, so this case is
    // reported but never leads to clearing them.
    readError = std::current_exception();
  } catch (const OperationCancelled&) {
    throw;
  } catch (...) {
    readError = std::current_exception();
    unparsable = true;
  }
  // Handled out here because co_await is not allowed inside a catch handler, and the clearing has
  // to be awaited.
  if (readError) {
    if (unparsable && _unreadableSessionReported) {
      // The retry after the first report: drop the broken entries and lead to sign-in.
      bool cleared = true;
      try {
        co_await _clear();
      } catch (const OperationCancelled&) {
        throw;
      } catch (...) {
        cleared = false;
      }
      if (cleared) {
        _unreadableSessionReported = false;
        co_return Success<std::optional<AuthSession>>{std::nullopt};
      }
    }
    // Only two unparsable reads in a row lead to clearing: unparsable, store error, unparsable
    // reports three failures, as the store error resets the flag. If the clearing itself failed,
    // the flag stays set and the next restore tries again.
    _unreadableSessionReported = unparsable;
    co_return Failure{AppException(AppExceptionType::storage,
                                   QStringLiteral("Failed to read the stored session."),
                                   std::nullopt, std::nullopt, readError)};
  }
  _unreadableSessionReported = false;
  if (!stored) co_return Success<std::optional<AuthSession>>{std::nullopt};

  // The pair in use: the refreshed one once a refresh succeeded, also for the cached fallback.
  SessionTokens inUse = *stored;
  bool forget = false;
  std::optional<AppException> apiError;
  std::optional<AppException> otherError;
  try {
    const std::optional<SignedInAnswer> me =
        co_await _sendSignedIn(ApiRequest::get(kMePath), inUse, kRefreshing);
    if (!me) {
      forget = true;
    } else {
      // Taken over before decoding, so that if decode throws an AppException, the cached fallback
      // below carries the refreshed pair and not the one it replaced.
      inUse = me->tokens;
      const CurrentUser user = CurrentUser::fromJson(
          ApiEnvelope::dataObject(ApiClient::decode(me->response, kRestoring)));
      // Renews the entry that the cached fallback of a later restore reads. A failed write goes to
      // the handlers below, so this session is not returned.
      co_await _writeUser(user);
      co_return Success<std::optional<AuthSession>>{AuthSession{user, inUse}};
    }
  } catch (const AppException& e) {
    if (e.type() == AppExceptionType::unauthorized) {
      forget = true;
    } else {
      // Only an AppException opens the way to the cached user; any other exception ends as a
      // Failure without looking at the cache.
      apiError = e;
    }
  } catch (...) {
    otherError = networkFailure(std::current_exception(), kRestoreFailures);
  }

  // Signed out is reported only once both entries are gone. If removal fails, the caller gets a
  // Failure instead.
  if (forget) {
    try {
      co_await _clear();
      co_return Success<std::optional<AuthSession>>{std::nullopt};
    } catch (...) {
      otherError = networkFailure(std::current_exception(), kRestoreFailures);
    }
  }
  if (apiError) {
    // A missing or broken user entry comes back as none here, so the caller sees the original API
    // error and not a cache problem.
    const std::optional<CurrentUser> cached = co_await _readUserSafe();
    if (cached) co_return Success<std::optional<AuthSession>>{AuthSession{*cached, inUse}};
    co_return Failure{*apiError};
  }
  // otherError is set by now: the forget branch either returned or filled it, and the apiError
  // branch always returns.
  co_return Failure{*otherError};
}

QCoro::Task<std::optional<AuthRepository::SignedInAnswer>> AuthRepository::_sendSignedIn(
    ApiRequest request, SessionTokens tokens, QString refreshAction) {
  // Sends a copy, since the same request is needed again after a refresh; the second send may then
  // move it.
  HttpResponse answer = co_await _api.send(ApiRequest(request).withBearer(tokens.accessToken));
  if (answer.status == 401) {
    Json body;
    body["refresh_token"] = tokens.refreshToken.toStdString();
    const HttpResponse refresh = co_await _api.send(ApiRequest::post(kRefreshPath, body));
    if (refresh.status == 401 || refresh.status == 403) co_return std::nullopt;
    // Throws on any other refused or malformed refresh before anything is written, so the stored
    // pair stays as it was.
    tokens = tokensFromRefresh(ApiClient::decode(refresh, refreshAction));
    // Stored before the resend, so that a failing second send does not leave the replaced pair in
    // the store.
    co_await _writeTokens(tokens);
    // A second 401 is not refreshed again. It is returned as the answer, and the caller's decode
    // judges it.
    answer = co_await _api.send(std::move(request).withBearer(tokens.accessToken));
  }
  co_return SignedInAnswer{answer, tokens};
}

// ---- sign-in and registration ----

QCoro::Task<Result<AuthSession>> AuthRepository::_authenticate(
    QString action, QString email, QString password, QString path,
    std::optional<QString> verificationCode, QString referralCode) {
  QString deviceId;
  std::exception_ptr identityError;
  try {
    // Comes before the request because the body needs the identifier; without one, nothing is
    // sent.
    deviceId = co_await _lifetime.guard(_identity.readOrCreate());
  } catch (const OperationCancelled&) {
    throw;
  } catch (...) {
    identityError = std::current_exception();
  }
  if (identityError) {
    co_return Failure{AppException(AppExceptionType::storage,
                                   QStringLiteral("无法读取设备标识，请稍后重试。"), std::nullopt,
                                   std::nullopt, identityError)};
  }

  Json body;
  body["email"] = email.toStdString();
  body["password"] = password.toStdString();
  if (verificationCode) body["verification_code"] = verificationCode->toStdString();
  const QString referral = referralCode.trimmed();
  // The referral code is optional: " ab12 " is sent as "AB12", while blank input leaves the field
  // out. Email and password go out exactly as given.
  if (!referral.isEmpty()) body["referral_code"] = referral.toUpper().toStdString();
  body["device_id"] = deviceId.toStdString();
  body["device_name"] = "windows 设备";

  bool pairStored = false;
  std::optional<AppException> failure;
  try {
    const AuthSession session =
        sessionFrom(co_await _api.fetch(ApiRequest::post(path, body), action));
    co_await _writeTokens(session.tokens);
    // Set only after the token write has finished, so a rejected password leaves a session stored
    // earlier untouched.
    pairStored = true;
    co_await _writeUser(session.user);
    co_return Success<AuthSession>{session};
  } catch (...) {
    failure = networkFailure(std::current_exception(), authenticationFailures(action));
  }
  if (pairStored) {
    // A half-stored session must not sign the user in at the next start.
    try {
      // Removing the tokens is enough to prevent a restore. An error here is swallowed so that the
      // caller gets the failure that came first.
      co_await _lifetime.guard(_store.remove(kTokensKey));
    } catch (const OperationCancelled&) {
      throw;
    } catch (...) {
    }
  }
  co_return Failure{*failure};
}

QCoro::Task<Result<void>> AuthRepository::_requestRegistrationCode(QString email) {
  Json body;
  body["email"] = email.toStdString();
  try {
    // Failures that arrive as an AppException become a Failure; anything else passes on to the
    // awaiting caller.
    co_await reportingFailures(
        kRegistrationCodeFailures,
        _api.fetch(ApiRequest::post(QStringLiteral("/api/v1/auth/registration-code"), body),
                   kRequestingCode));
  } catch (const AppException& e) {
    co_return Failure{e};
  }
  co_return Success<void>{};
}

// ---- sign-out ----

QCoro::Task<void> AuthRepository::_signOut() {
  const std::optional<SessionTokens> stored = co_await _readTokens();
  if (!stored) {
    // Without usable tokens there is nothing to log out on the server, but a leftover user entry
    // may remain.
    co_await _clear();
    co_return;
  }
  const std::optional<SignedInAnswer> logout =
      co_await _sendSignedIn(ApiRequest::post(kLogoutPath), *stored, kSigningOut);
  // A refused refresh token means the session is already gone on the server; any other refusal
  // of the logout (a 403 included) keeps the session.
  if (logout) ApiClient::decode(logout->response, kSigningOut);
  co_await _clear();
}

// ---- stored session ----

QCoro::Task<std::optional<SessionTokens>> AuthRepository::_readTokens() {
  const std::optional<QString> text = co_await _lifetime.guard(_store.read(kTokensKey));
  // Missing, empty or non-object content such as "[]" means signed out, whereas broken JSON such
  // as "{" throws and is treated as unreadable.
  if (!text || text->isEmpty()) co_return std::nullopt;
  const Json decoded = parseStored(*text);
  if (!decoded.is_object()) co_return std::nullopt;
  co_return SessionTokens::fromJson(decoded);
}

QCoro::Task<std::optional<CurrentUser>> AuthRepository::_readUserSafe() {
  try {
    const std::optional<QString> text = co_await _lifetime.guard(_store.read(kUserKey));
    if (!text || text->isEmpty()) co_return std::nullopt;
    const Json decoded = parseStored(*text);
    if (!decoded.is_object()) co_return std::nullopt;
    co_return CurrentUser::fromJson(decoded);
  } catch (const OperationCancelled&) {
    throw;
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<void> AuthRepository::_writeTokens(SessionTokens tokens) {
  co_await _lifetime.guard(
      _store.write(kTokensKey, QString::fromStdString(tokens.toJson().dump())));
}

QCoro::Task<void> AuthRepository::_writeUser(CurrentUser user) {
  co_await _lifetime.guard(_store.write(kUserKey, QString::fromStdString(user.toJson().dump())));
}

QCoro::Task<void> AuthRepository::_clear() {
  // Tokens go first: if the second removal fails, the remaining user entry cannot restore a
  // session.
  co_await _lifetime.guard(_store.remove(kTokensKey));
  co_await _lifetime.guard(_store.remove(kUserKey));
}

}  // namespace ferrowyn::ui
