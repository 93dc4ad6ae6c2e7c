/*
 * Sorts answers by status and unwraps payloads. ensureSuccess() parses 2xx bodies and turns every
 * other status into an AppException, using the body's message where one is usable. dataObject()
 * and dataList() then work on the decoded value without knowing the status.
 */
#include "ui/core/network/api_envelope.h"

#include <exception>

#include "ui/core/errors/app_exception.h"

namespace ferrowyn::ui {
namespace {

using Json = nlohmann::ordered_json;

const AppException& expectedObject() {
  static const AppException e(AppExceptionType::unexpected,
                              QStringLiteral("Expected a JSON object response."));
  return e;
}

const AppException& expectedArray() {
  static const AppException e(AppExceptionType::unexpected,
                              QStringLiteral("Expected a JSON array response."));
  return e;
}

QString serverFailed(const QString& action) {
  return QStringLiteral("The server failed while ") + action + QLatin1Char('.');
}

}  // namespace

Json ApiEnvelope::ensureSuccess(int status, std::string_view body, const QString& action) {
  if (status >= 200 && status <= 299) {
    // An empty text is not valid JSON, so without this check a bodiless 204 would be reported as
    // malformed.
    if (body.empty()) return Json::object();
    try {
      return Json::parse(body);
    } catch (const Json::parse_error&) {
      throw AppException(
          AppExceptionType::unexpected,
          QStringLiteral("Received a malformed response while ") + action + QLatin1Char('.'),
          std::nullopt, std::nullopt, std::current_exception());
    }
  }
  const std::optional<QString> bodyMessage = _messageFrom(body);
  // A 404 without a usable message reads "HTTP 404".
  const QString message = bodyMessage.value_or(QStringLiteral("HTTP ") + QString::number(status));
  if (status == 401 || status == 403) {
    throw AppException(AppExceptionType::unauthorized, message, status);
  }
  if (status >= 400 && status <= 499) {
    throw AppException(AppExceptionType::api, message, status);
  }
  // Among the 5xx statuses only 503 shows the server's own message; a 500 falls through to the
  // generic sentence even when its body has one. An unfollowed 302 ends there too.
  if (status == 503 && bodyMessage) {
    throw AppException(AppExceptionType::api, *bodyMessage, status);
  }
  throw AppException(AppExceptionType::api, serverFailed(action), status);
}

std::optional<QString> ApiEnvelope::_messageFrom(std::string_view body) {
  if (body.empty()) return std::nullopt;
  // With exceptions off, an HTML error page gives a discarded value, so the status still decides
  // the error.
  const Json decoded = Json::parse(body, nullptr, false);
  if (decoded.is_discarded() || !decoded.is_object()) return std::nullopt;
  const auto it = decoded.find("message");
  if (it == decoded.end() || !it->is_string()) return std::nullopt;
  const auto& text = it->get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  return QString::fromStdString(text);
}

Json ApiEnvelope::dataObject(const Json& decoded) {
  if (!decoded.is_object()) throw expectedObject();
  const auto it = decoded.find("data");
  if (it != decoded.end() && it->is_object()) return *it;
  return decoded;
}

// The result may refer into `decoded`, which must outlive it; the static empty list keeps the
// fallback reference valid.
const Json& ApiEnvelope::dataList(const Json& decoded) {
  static const Json emptyList = Json::array();
  if (decoded.is_array()) return decoded;
  if (decoded.is_object()) {
    const auto it = decoded.find("data");
    if (it == decoded.end() || it->is_null()) return emptyList;
    if (it->is_array()) return *it;
  }
  // Reached by scalars and by objects such as {"data": {}}, whose "data" is neither null nor a
  // list.
  throw expectedArray();
}

}  // namespace ferrowyn::ui
