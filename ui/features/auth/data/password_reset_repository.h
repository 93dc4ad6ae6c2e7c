#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>

#include "ui/core/network/api_client.h"
#include "ui/core/time/clock.h"

namespace ferrowyn::ui {

// The two anonymous password-reset calls; owned by the reset page for as long as it is open.
class PasswordResetRepository {
 public:
  PasswordResetRepository(Clock& clock, QString apiBaseUrl);

  // Each completes or throws AppException.
  QCoro::Task<void> requestReset(QString email);
  QCoro::Task<void> resetPassword(QString resetCode, QString newPassword);
  void dispose();

 private:
  QCoro::Task<void> _post(QString action, nlohmann::ordered_json body);

  ApiClient _api;
};

}  // namespace ferrowyn::ui
