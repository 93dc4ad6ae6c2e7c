#include "ui/features/auth/data/password_reset_repository.h"

#include <chrono>

#include "ui/core/errors/app_exception.h"
#include "ui/core/network/api_envelope.h"
#include "ui/core/network/api_url.h"

namespace ferrowyn::ui {
namespace {
constexpr std::chrono::seconds kTimeout{15};
}

PasswordResetRepository::PasswordResetRepository(Clock& clock, QString apiBaseUrl)
    : _http(clock, kTimeout), _apiBaseUrl(std::move(apiBaseUrl)) {}

QCoro::Task<void> PasswordResetRepository::requestReset(QString email) {
  nlohmann::ordered_json body;
  body["email"] = email.trimmed().toStdString();
  return _post(QStringLiteral("forgot-password"), std::move(body));
}

QCoro::Task<void> PasswordResetRepository::resetPassword(QString resetCode, QString newPassword) {
  nlohmann::ordered_json body;
  body["token"] = resetCode.trimmed().toStdString();
  body["password"] = newPassword.toStdString();
  return _post(QStringLiteral("reset-password"), std::move(body));
}

void PasswordResetRepository::dispose() { _http.close(); }

QCoro::Task<void> PasswordResetRepository::_post(QString action, nlohmann::ordered_json body) {
  HttpResponse answer;
  try {
    answer = co_await _http.send(HttpRequest::json(
        "POST", apiUrl(_apiBaseUrl, QStringLiteral("/api/v1/auth/") + action), body));
  } catch (...) {
    throw AppException(AppExceptionType::network, QStringLiteral("网络连接失败，请稍后重试。"));
  }
  if (answer.status == 503) {
    throw AppException(AppExceptionType::api, QStringLiteral("密码找回服务暂不可用，请稍后再试。"),
                       503);
  }
  ApiEnvelope::ensureSuccess(answer.status, answer.body.toStdString(),
                             QStringLiteral("resetting your password"));
}

}  // namespace ferrowyn::ui
