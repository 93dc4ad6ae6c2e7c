/*
 * Sends the two redeem requests and turns their answers into a RedeemResult. Both public calls go
 * through _post, which words the failure messages, and then _send, which makes the request and
 * reads the "data" object of the answer. Reading happens inside the wrapped task, so a malformed
 * answer is reported like a failed request.
 */
#include "ui/features/redeem/data/redeem_repository.h"

#include "ui/core/network/api_envelope.h"
#include "ui/core/network/api_failures.h"

namespace ferrowyn::ui {

RedeemRepository::RedeemRepository(Clock& clock, QString apiBaseUrl)
    : _api(clock, std::move(apiBaseUrl)) {}

QCoro::Task<RedeemResult> RedeemRepository::applyCode(QString accessToken, QString code) {
  nlohmann::ordered_json body;
  body["code"] = code.toStdString();
  return _post(std::move(accessToken), QStringLiteral("/api/v1/redeem/apply"), std::move(body),
               QStringLiteral("applying your code"));
}

QCoro::Task<RedeemResult> RedeemRepository::claimFreeWeek(QString accessToken) {
  // An empty object, so the body is sent as "{}"; a default-constructed json would be null.
  return _post(std::move(accessToken), QStringLiteral("/api/v1/redeem/free-week"),
               nlohmann::ordered_json::object(), QStringLiteral("claiming your free week"));
}

QCoro::Task<RedeemResult> RedeemRepository::_post(QString accessToken, QString path,
                                                  nlohmann::ordered_json body, QString action) {
  // Built before action is moved into _send below: "applying your code" becomes "Timed out while
  // applying your code."
  const NetworkFailureTexts texts{QStringLiteral("Timed out while ") + action + QLatin1Char('.'),
                                  QStringLiteral("Failed to reach the redeem service.")};
  return reportingFailures(texts, _send(std::move(accessToken), std::move(path), std::move(body),
                                        std::move(action)));
}

// Takes its arguments by value because the coroutine outlives the call that starts it.
QCoro::Task<RedeemResult> RedeemRepository::_send(QString accessToken, QString path,
                                                  nlohmann::ordered_json body, QString action) {
  const nlohmann::ordered_json decoded = co_await _api.fetch(
      ApiRequest::post(std::move(path), std::move(body)).withBearer(std::move(accessToken)),
      action);
  co_return RedeemResult::fromJson(ApiEnvelope::dataObject(decoded));
}

}  // namespace ferrowyn::ui
