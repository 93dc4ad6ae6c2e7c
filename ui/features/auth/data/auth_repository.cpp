#include "ui/features/auth/data/auth_repository.h"

#include <chrono>
#include <exception>
#include <nlohmann/json.hpp>

#include "ui/core/errors/app_exception.h"
#include "ui/core/network/api_envelope.h"
#include "ui/core/network/api_url.h"
#include "ui/core/network/http_errors.h"
#include "ui/core/storage/secure_store_error.h"

namespace ferrowyn::ui {
namespace {

using Json = nlohmann::ordered_json;
using RestoreResult = Result<std::optional<AuthSession>>;

constexpr std::chrono::seconds kTimeout{15};

const QString kRestoring = QStringLiteral("restoring your session");
const QString kRefreshing = QStringLiteral("refreshing your session");
const QString kSigningOut = QStringLiteral("signing out");
const QString kSigningIn = QStringLiteral("signing in");
const QString kCreatingAccount = QStringLiteral("creating your account");
const QString kRequestingCode = QStringLiteral("requesting your registration code");

AppException malformedRefresh() {
  return AppException(AppExceptionType::unexpected, QStringLiteral("Malformed refresh response."));
}

AppException unreachableAccountService(std::exception_ptr cause) {
  return AppException(AppExceptionType::network,
                      QStringLiteral("Failed to reach the account service."), std::nullopt,
                      std::nullopt, std::move(cause));
}

Json parseStored(const QString& text) { return Json::parse(text.toStdString()); }

// The "tokens" object of a refresh answer that passed the envelope rules.
SessionTokens tokensFromRefresh(const Json& decoded) {
  const Json data = ApiEnvelope::dataObject(decoded);
  const auto tokens = data.find("tokens");
  if (tokens == data.end() || !tokens->is_object()) throw malformedRefresh();
  return SessionTokens::fromJson(*tokens);
}

AuthSession sessionFrom(const Json& decoded) {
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
    : _http(clock, kTimeout),
      _store(store),
      _identity(identity),
      _apiBaseUrl(std::move(apiBaseUrl)) {}

// ---- queued operations ----

QCoro::Task<RestoreResult> AuthRepository::restoreSession() {
  return _queue.run<RestoreResult>([this] { return _restore(); });
}

QCoro::Task<Result<AuthSession>> AuthRepository::login(QString email, QString password) {
  return _queue.run<Result<AuthSession>>([this, email, password] {
    return _authenticate(kSigningIn, email, password, QStringLiteral("/api/v1/auth/login"),
                         std::nullopt, QString());
  });
}

QCoro::Task<Result<AuthSession>> AuthRepository::registerAccount(QString email, QString password,
                                                                 QString referralCode,
                                                                 QString verificationCode) {
  return _queue.run<Result<AuthSession>>([this, email, password, referralCode, verificationCode] {
    return _authenticate(kCreatingAccount, email, password, QStringLiteral("/api/v1/auth/register"),
                         verificationCode, referralCode);
  });
}

QCoro::Task<void> AuthRepository::signOut() {
  return _queue.run<void>([this] { return _signOut(); });
}

QCoro::Task<void> AuthRepository::clearConfirmedRevokedSession() {
  return _queue.run<void>([this] { return _clear(); });
}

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
    readError = std::current_exception();
  } catch (...) {
    readError = std::current_exception();
    unparsable = true;
  }
  if (readError) {
    if (unparsable && _unreadableSessionReported) {
      // The retry after the first report: drop the broken entries and lead to sign-in.
      bool cleared = true;
      try {
        co_await _clear();
      } catch (...) {
        cleared = false;
      }
      if (cleared) {
        _unreadableSessionReported = false;
        co_return Success<std::optional<AuthSession>>{std::nullopt};
      }
    }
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
  std::exception_ptr otherError;
  try {
    HttpResponse me = co_await _getMe(inUse.accessToken);
    if (me.status == 401) {
      const std::optional<SessionTokens> refreshed = co_await _tryRefresh(inUse.refreshToken);
      if (!refreshed) {
        forget = true;
      } else {
        co_await _writeTokens(*refreshed);
        inUse = *refreshed;
        me = co_await _getMe(inUse.accessToken);
      }
    }
    if (!forget) {
      const CurrentUser user = CurrentUser::fromJson(ApiEnvelope::dataObject(
          ApiEnvelope::ensureSuccess(me.status, me.body.toStdString(), kRestoring)));
      co_await _writeUser(user);
      co_return Success<std::optional<AuthSession>>{AuthSession{user, inUse}};
    }
  } catch (const AppException& e) {
    if (e.type() == AppExceptionType::unauthorized) {
      forget = true;
    } else {
      apiError = e;
    }
  } catch (...) {
    otherError = std::current_exception();
  }

  if (forget) {
    try {
      co_await _clear();
      co_return Success<std::optional<AuthSession>>{std::nullopt};
    } catch (...) {
      otherError = std::current_exception();
    }
  }
  if (apiError) {
    const std::optional<CurrentUser> cached = co_await _readUserSafe();
    if (cached) co_return Success<std::optional<AuthSession>>{AuthSession{*cached, inUse}};
    co_return Failure{*apiError};
  }
  co_return Failure{unreachableAccountService(otherError)};
}

QCoro::Task<std::optional<SessionTokens>> AuthRepository::_tryRefresh(QString refreshToken) {
  const HttpResponse answer = co_await _postRefresh(std::move(refreshToken));
  if (answer.status == 401 || answer.status == 403) co_return std::nullopt;
  co_return tokensFromRefresh(
      ApiEnvelope::ensureSuccess(answer.status, answer.body.toStdString(), kRefreshing));
}

// ---- sign-in and registration ----

QCoro::Task<Result<AuthSession>> AuthRepository::_authenticate(
    QString action, QString email, QString password, QString path,
    std::optional<QString> verificationCode, QString referralCode) {
  QString deviceId;
  std::exception_ptr identityError;
  try {
    deviceId = co_await _identity.readOrCreate();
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
  if (!referral.isEmpty()) body["referral_code"] = referral.toUpper().toStdString();
  body["device_id"] = deviceId.toStdString();
  body["device_name"] = "windows 设备";

  bool pairStored = false;
  std::optional<AppException> apiError;
  std::exception_ptr otherError;
  bool timedOut = false;
  try {
    const HttpResponse answer =
        co_await _http.send(HttpRequest::json("POST", apiUrl(_apiBaseUrl, path), body));
    const AuthSession session =
        sessionFrom(ApiEnvelope::ensureSuccess(answer.status, answer.body.toStdString(), action));
    co_await _writeTokens(session.tokens);
    pairStored = true;
    co_await _writeUser(session.user);
    co_return Success<AuthSession>{session};
  } catch (const AppException& e) {
    apiError = e;
  } catch (const HttpTimeoutError&) {
    otherError = std::current_exception();
    timedOut = true;
  } catch (...) {
    otherError = std::current_exception();
  }
  if (pairStored) {
    // A half-stored session must not sign the user in at the next start.
    try {
      co_await _store.remove(kTokensKey);
    } catch (...) {
    }
  }
  if (apiError) co_return Failure{*apiError};
  if (timedOut) {
    co_return Failure{AppException(AppExceptionType::network,
                                   QStringLiteral("Timed out while ") + action + QLatin1Char('.'),
                                   std::nullopt, std::nullopt, otherError)};
  }
  co_return Failure{unreachableAccountService(otherError)};
}

QCoro::Task<Result<void>> AuthRepository::_requestRegistrationCode(QString email) {
  Json body;
  body["email"] = email.toStdString();
  std::exception_ptr otherError;
  bool timedOut = false;
  try {
    const HttpResponse answer = co_await _http.send(HttpRequest::json(
        "POST", apiUrl(_apiBaseUrl, QStringLiteral("/api/v1/auth/registration-code")), body));
    ApiEnvelope::ensureSuccess(answer.status, answer.body.toStdString(), kRequestingCode);
    co_return Success<void>{};
  } catch (const AppException& e) {
    co_return Failure{e};
  } catch (const HttpTimeoutError&) {
    otherError = std::current_exception();
    timedOut = true;
  } catch (...) {
    otherError = std::current_exception();
  }
  co_return Failure{
      AppException(AppExceptionType::network,
                   timedOut ? QStringLiteral("Timed out while requesting your registration code.")
                            : QStringLiteral("Failed to reach the registration service."),
                   std::nullopt, std::nullopt, otherError)};
}

// ---- sign-out ----

QCoro::Task<void> AuthRepository::_signOut() {
  const std::optional<SessionTokens> stored = co_await _readTokens();
  if (!stored) {
    co_await _clear();
    co_return;
  }
  HttpResponse answer = co_await _revoke(stored->accessToken);
  if (answer.status == 401) {
    const HttpResponse refresh = co_await _postRefresh(stored->refreshToken);
    if (refresh.status == 401 || refresh.status == 403) {
      co_await _clear();
      co_return;
    }
    const SessionTokens renewed = tokensFromRefresh(
        ApiEnvelope::ensureSuccess(refresh.status, refresh.body.toStdString(), kSigningOut));
    co_await _writeTokens(renewed);
    answer = co_await _revoke(renewed.accessToken);
  }
  // A logout refused with 403 means the session is already gone on the server.
  if (answer.status != 403)
    ApiEnvelope::ensureSuccess(answer.status, answer.body.toStdString(), kSigningOut);
  co_await _clear();
}

// ---- stored session ----

QCoro::Task<std::optional<SessionTokens>> AuthRepository::_readTokens() {
  const std::optional<QString> text = co_await _store.read(kTokensKey);
  if (!text || text->isEmpty()) co_return std::nullopt;
  const Json decoded = parseStored(*text);
  if (!decoded.is_object()) co_return std::nullopt;
  co_return SessionTokens::fromJson(decoded);
}

QCoro::Task<std::optional<CurrentUser>> AuthRepository::_readUserSafe() {
  try {
    const std::optional<QString> text = co_await _store.read(kUserKey);
    if (!text || text->isEmpty()) co_return std::nullopt;
    const Json decoded = parseStored(*text);
    if (!decoded.is_object()) co_return std::nullopt;
    co_return CurrentUser::fromJson(decoded);
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<void> AuthRepository::_writeTokens(SessionTokens tokens) {
  co_await _store.write(kTokensKey, QString::fromStdString(tokens.toJson().dump()));
}

QCoro::Task<void> AuthRepository::_writeUser(CurrentUser user) {
  co_await _store.write(kUserKey, QString::fromStdString(user.toJson().dump()));
}

QCoro::Task<void> AuthRepository::_clear() {
  co_await _store.remove(kTokensKey);
  co_await _store.remove(kUserKey);
}

// ---- requests ----

QCoro::Task<HttpResponse> AuthRepository::_getMe(QString accessToken) {
  HttpRequest request{"GET", apiUrl(_apiBaseUrl, QStringLiteral("/api/v1/me")), {}, std::nullopt};
  return _http.send(std::move(request).withBearer(accessToken));
}

QCoro::Task<HttpResponse> AuthRepository::_postRefresh(QString refreshToken) {
  Json body;
  body["refresh_token"] = refreshToken.toStdString();
  return _http.send(
      HttpRequest::json("POST", apiUrl(_apiBaseUrl, QStringLiteral("/api/v1/auth/refresh")), body));
}

QCoro::Task<HttpResponse> AuthRepository::_revoke(QString accessToken) {
  HttpRequest request{
      "POST", apiUrl(_apiBaseUrl, QStringLiteral("/api/v1/auth/logout")), {}, std::nullopt};
  return _http.send(std::move(request).withBearer(accessToken));
}

}  // namespace ferrowyn::ui
