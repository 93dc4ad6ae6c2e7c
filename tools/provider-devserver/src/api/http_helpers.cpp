/*
 * Holds the request and response steps shared by the route handlers. The reading helpers follow
 * one convention: on failure they write the error answer themselves and return nothing, so the
 * caller just returns. Successful answers go through SendData and failures through SendError, both
 * ending in SendJson.
 */
#include "tools/provider-devserver/src/api/http_helpers.h"

#include <algorithm>
#include <cctype>

namespace ferrowyn::devserver {

using nlohmann::json;

void SendJson(httplib::Response& res, int status, const json& body) {
  res.status = status;
  // With the replace handler, invalid UTF-8 in a stored or echoed text becomes a replacement
  // character; the default handler would throw.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void SendData(httplib::Response& res, int status, const json& payload) {
  SendJson(res, status, json{{"data", payload}});
}

void SendError(httplib::Response& res, int status, const std::string& message) {
  SendJson(res, status, json{{"message", message}});
}

std::optional<json> ReadJsonObject(const httplib::Request& req, httplib::Response& res,
                                   bool empty_is_object) {
  if (req.body.empty() && empty_is_object) return json::object();
  // The false turns parse exceptions off, so bad input comes back as a discarded value. Valid JSON
  // that is not an object, such as [] or 5, is refused too, since the callers look members up by
  // key.
  json body = json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    SendError(res, 400, "request body must be a JSON object");
    return std::nullopt;
  }
  return body;
}

std::optional<std::string> RequireText(const json& body, const char* key, httplib::Response& res) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) {
    SendError(res, 400, std::string(key) + " is required");
    return std::nullopt;
  }
  if (!it->is_string()) {
    SendError(res, 400, std::string(key) + " must be a text");
    return std::nullopt;
  }
  // An empty string counts as present, so a caller that needs content has to test for it.
  return it->get<std::string>();
}

std::optional<std::string> OptionalText(const json& body, const char* key,
                                        const std::string& fallback, httplib::Response& res) {
  auto it = body.find(key);
  // Only an absent or null member gives the fallback; a member holding "" is returned as "".
  if (it == body.end() || it->is_null()) return fallback;
  if (!it->is_string()) {
    SendError(res, 400, std::string(key) + " must be a text");
    return std::nullopt;
  }
  return it->get<std::string>();
}

Session* Authenticate(State& state, const httplib::Request& req, httplib::Response& res,
                      TimePoint now) {
  static const std::string kPrefix = "Bearer ";
  std::string header = req.get_header_value("Authorization");
  Session* session = nullptr;
  // compare stops at the end of a shorter header, so a missing or short one simply differs and
  // leads to the 401. The match is case-sensitive and includes the space.
  if (header.compare(0, kPrefix.size(), kPrefix) == 0) {
    session = state.FindSessionByAccessToken(header.substr(kPrefix.size()), now);
  }
  if (session == nullptr) SendError(res, 401, "invalid or expired token");
  return session;
}

bool IsValidEmail(const std::string& email) {
  if (email.size() > 254) return false;
  auto at = email.find('@');
  if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) {
    return false;
  }
  std::string domain = email.substr(at + 1);
  auto dot = domain.find('.');
  if (dot == std::string::npos || dot == 0 || domain.back() == '.') return false;
  return std::none_of(email.begin(), email.end(),
                      [](unsigned char c) { return std::isspace(c) || std::iscntrl(c); });
}

std::string LowerCase(std::string text) {
  // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
  // above 0x7F can be as plain char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string UpperCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

}  // namespace ferrowyn::devserver
