#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace ferrowyn::ui {

// Turns an HTTP status and body into decoded JSON or an AppException, and unwraps the API's
// "data" envelope.
class ApiEnvelope {
 public:
  // The decoded body of a 2xx answer (an empty body gives an empty object); otherwise throws the
  // AppException for the status. `action` names what the caller was doing ("signing in").
  static nlohmann::ordered_json ensureSuccess(int status, std::string_view body,
                                              const QString& action);
  // A copy of the object in "data" when that is an object, else of the whole object.
  static nlohmann::ordered_json dataObject(const nlohmann::ordered_json& decoded);
  // The list itself, or the list in "data"; "data" null or absent gives an empty list.
  static const nlohmann::ordered_json& dataList(const nlohmann::ordered_json& decoded);

 private:
  static std::optional<QString> _messageFrom(std::string_view body);
};

}  // namespace ferrowyn::ui
