/*
 * Sends the two password reset requests, asking for a code and setting a new password with it.
 * Both methods only build a JSON body and hand it to _post, which sends it and throws on failure,
 * so a task that finishes normally means success. Nothing is stored here and no bearer token is
 * attached.
 */
#include "ui/features/auth/data/password_reset_repository.h"

#include "ui/core/errors/app_exception.h"
#include "ui/core/network/api_failures.h"

namespace ferrowyn::ui {
namespace {

const NetworkFailureTexts kResetFailures{QStringLiteral("网络连接失败，请稍后重试。"),
                                         QStringLiteral("网络连接失败，请稍后重试。"),
                                         /*keepsCause=*/false};

}  // namespace

PasswordResetRepository::PasswordResetRepository(Clock& clock, QString apiBaseUrl)
    : _api(clock, std::move(apiBaseUrl)) {}

QCoro::Task<void> PasswordResetRepository::requestReset(QString email) {
  nlohmann::ordered_json body;
  body["email"] = email.trimmed().toStdString();
  return _post(QStringLiteral("forgot-password"), std::move(body));
}

QCoro::Task<void> PasswordResetRepository::resetPassword(QString resetCode, QString newPassword) {
  nlohmann::ordered_json body;
  // Trimmed because codes are often pasted with spaces around them; the password is sent
  // unchanged, as spaces may belong to it.
  body["token"] = resetCode.trimmed().toStdString();
  body["password"] = newPassword.toStdString();
  return _post(QStringLiteral("reset-password"), std::move(body));
}

void PasswordResetRepository::dispose() { _api.close(); }

QCoro::Task<void> PasswordResetRepository::_post(QString action, nlohmann::ordered_json body) {
  const HttpResponse answer = co_await reportingFailures(
      kResetFailures,
      _api.send(ApiRequest::post(QStringLiteral("/api/v1/auth/") + action, std::move(body))));
  // The service's own text for this status would only say it is down, in English.
  if (answer.status == 503) {
    throw AppException(AppExceptionType::api, QStringLiteral("密码找回服务暂不可用，请稍后再试。"),
                       503);
  }
  // Called for its checks alone: the decoded value is dropped, and a refusal reaches the caller as
  // an exception.
  ApiClient::decode(answer, QStringLiteral("resetting your password"));
}

}  // namespace ferrowyn::ui
