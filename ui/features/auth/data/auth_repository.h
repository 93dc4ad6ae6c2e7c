#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

#include "ui/core/async/lifetime.h"
#include "ui/core/async/serial_queue.h"
#include "ui/core/device/installation_identity.h"
#include "ui/core/network/api_client.h"
#include "ui/core/storage/secure_store.h"
#include "ui/core/time/clock.h"
#include "ui/core/utils/result.h"
#include "ui/features/auth/domain/auth_session.h"

namespace ferrowyn::ui {

// The account calls that create, keep and end the signed-in session, and the session's two
// store entries. Restore, sign-in, registration, sign-out and forgetting run one at a time in
// call order; the session lives only in the store. Operations still queued or running when the
// repository is destroyed end with OperationCancelled.
class AuthRepository {
 public:
  static inline const QString kTokensKey = QStringLiteral("auth_session_tokens");
  static inline const QString kUserKey = QStringLiteral("auth_session_user");

  AuthRepository(SecureStore& store, InstallationIdentity& identity, Clock& clock,
                 QString apiBaseUrl);

  // Success with a session, Success with none (signed out), or Failure.
  QCoro::Task<Result<std::optional<AuthSession>>> restoreSession();
  QCoro::Task<Result<AuthSession>> login(QString email, QString password);
  QCoro::Task<Result<AuthSession>> registerAccount(QString email, QString password,
                                                   QString referralCode, QString verificationCode);
  QCoro::Task<Result<void>> requestRegistrationCode(QString email);
  // Forgets the stored session only when the server accepted the logout (or refused the refresh
  // token); every other failure is thrown and the session is kept.
  QCoro::Task<void> signOut();
  QCoro::Task<void> clearConfirmedRevokedSession();

 private:
  QCoro::Task<Result<std::optional<AuthSession>>> _restore();
  QCoro::Task<Result<AuthSession>> _authenticate(QString action, QString email, QString password,
                                                 QString path,
                                                 std::optional<QString> verificationCode,
                                                 QString referralCode);
  QCoro::Task<Result<void>> _requestRegistrationCode(QString email);
  QCoro::Task<void> _signOut();

  QCoro::Task<std::optional<SessionTokens>> _readTokens();
  QCoro::Task<std::optional<CurrentUser>> _readUserSafe();
  QCoro::Task<void> _writeTokens(SessionTokens tokens);
  QCoro::Task<void> _writeUser(CurrentUser user);
  QCoro::Task<void> _clear();

  // The last answer to a signed-in request and the pair it was sent with. On a 401 the pair is
  // refreshed once (and stored) and the request sent again; none when the server refused the
  // refresh token (401 or 403).
  struct SignedInAnswer {
    HttpResponse response;
    SessionTokens tokens;
  };
  QCoro::Task<std::optional<SignedInAnswer>> _sendSignedIn(ApiRequest request, SessionTokens tokens,
                                                           QString refreshAction);

  ApiClient _api;
  SecureStore& _store;
  InstallationIdentity& _identity;
  SerialQueue _queue;
  // Unparsable stored entries are reported once; the next restore clears them.
  bool _unreadableSessionReported = false;
  // Awaits on the store and the identity, which outlive the repository.
  Lifetime _lifetime;
};

}  // namespace ferrowyn::ui
