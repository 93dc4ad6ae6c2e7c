#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "ui/features/auth/data/auth_repository.h"
#include "ui/features/auth/presentation/auth_state.h"

namespace ferrowyn::ui {

// The one observable sign-in state. Each operation that replaces the session raises the
// generation; a result that arrives under an older generation is dropped.
class AuthController : public QObject {
  Q_OBJECT

 public:
  explicit AuthController(std::unique_ptr<AuthRepository> repository, QObject* parent = nullptr);

  const AuthState& state() const { return _state; }
  bool isBootstrapping() const { return _isBootstrapping; }

  QCoro::Task<void> bootstrap();
  QCoro::Task<void> login(QString email, QString password);
  QCoro::Task<void> registerAccount(QString email, QString password, QString referralCode,
                                    QString verificationCode);
  QCoro::Task<bool> requestRegistrationCode(QString email);
  // True when a session is held afterwards.
  QCoro::Task<bool> refreshSession();
  // Throws the repository's failure; the state then stays as it was.
  QCoro::Task<void> signOut();
  QCoro::Task<void> clearConfirmedRevokedSession();
  void applySubscriptionSnapshot(std::optional<QDateTime> expiresAt, std::optional<QString> planId);
  void clearError();

 signals:
  // Every state change, also when the new state equals the old one.
  void changed();

 private:
  QCoro::Task<void> _applyAuthentication(QCoro::Task<Result<AuthSession>> pending);
  int _capture() { return ++_generation; }
  void _setState(AuthState state);

  std::unique_ptr<AuthRepository> _repository;
  int _generation = 0;
  bool _isBootstrapping = false;
  AuthState _state;
};

}  // namespace ferrowyn::ui
