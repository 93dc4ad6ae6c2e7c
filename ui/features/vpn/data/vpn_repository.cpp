/*
 * Posts the device id and country code to the config-issue endpoint and turns the answer into an
 * IssuedConfig or an exception. A 2xx body passes through decodeProfileBody and then
 * IssuedConfig::fromJson, while a 403 body goes to refusalMessage, which yields a fixed text
 * rather than failing when the body is unusable.
 */
#include "ui/features/vpn/data/vpn_repository.h"

#include <stdexcept>
#include <string>

#include "ui/core/errors/app_exception.h"
#include "ui/core/errors/format_error.h"
#include "ui/core/network/api_failures.h"

namespace ferrowyn::ui {
namespace {

using Json = nlohmann::ordered_json;

constexpr qsizetype kMaxRefusalLength = 300;

const NetworkFailureTexts kIssueFailures{QStringLiteral("Timed out issuing VPN config."),
                                         QStringLiteral("Failed to reach the VPN service.")};

const QString kRefusedFallback = QStringLiteral("连接被拒绝，请检查套餐设备数量或账号状态。");

// The server's own reason for a 403 when it is a text of 1 to 300 characters; a body that is
// not valid UTF-8 JSON has none.
QString refusalMessage(const QByteArray& body) {
  // The false turns parse exceptions off: a broken body comes back as a discarded value, so the
  // caller still reports a 403 and not a parse failure.
  const Json decoded = Json::parse(body.begin(), body.end(), nullptr, false);
  if (decoded.is_discarded() || !decoded.is_object()) return kRefusedFallback;
  const auto message = decoded.find("message");
  if (message == decoded.end() || !message->is_string()) return kRefusedFallback;
  const QString text = QString::fromStdString(message->get_ref<const std::string&>());
  // Counts code points, not UTF-16 units: an emoji outside the basic plane counts as 1 here but as
  // 2 in text.size().
  const qsizetype characters = text.toUcs4().size();
  if (characters < 1 || characters > kMaxRefusalLength) return kRefusedFallback;
  return text;
}

Json decodeProfileBody(const QByteArray& body) {
  Json decoded;
  try {
    decoded = Json::parse(body.begin(), body.end());
  } catch (const Json::parse_error& e) {
    throw FormatError(e.what());
  }
  if (!decoded.is_object()) throw std::runtime_error("The config answer is not a JSON object.");
  return decoded;
}

}  // namespace

VpnRepository::VpnRepository(Clock& clock, QString apiBaseUrl)
    : _api(clock, std::move(apiBaseUrl)) {}

QCoro::Task<IssuedConfig> VpnRepository::issueConfig(QString accessToken, QString countryCode,
                                                     QString deviceId) {
  // Thrown inside the coroutine, so the caller meets it when awaiting the task, not at the call
  // itself.
  if (countryCode.isEmpty())
    throw AppException(AppExceptionType::unexpected, QStringLiteral("Missing VPN region."));
  Json body = Json::object();
  body["device_id"] = deviceId.toStdString();
  body["country_code"] = countryCode.toStdString();
  ApiRequest request = ApiRequest::post(QStringLiteral("/api/v1/config/issue"), std::move(body))
                           .withBearer(accessToken);
  // The send runs on the member _api, so the repository has to outlive the awaited task.
  const HttpResponse answer =
      co_await reportingFailures(kIssueFailures, _api.send(std::move(request)));

  if (answer.status >= 200 && answer.status <= 299)
    co_return IssuedConfig::fromJson(decodeProfileBody(answer.body));
  if (answer.status == 402) {
    throw AppException(AppExceptionType::unexpected,
                       QStringLiteral("Your subscription is not active. Please renew to connect."));
  }
  // The one status whose text may come from the server; the exception also carries the number 403.
  if (answer.status == 403)
    throw AppException(AppExceptionType::api, refusalMessage(answer.body), 403);
  throw AppException(AppExceptionType::unexpected,
                     QStringLiteral("Failed to issue VPN config (HTTP %1).").arg(answer.status));
}

}  // namespace ferrowyn::ui
