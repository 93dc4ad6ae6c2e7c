#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "tools/provider-devserver/src/store/state_store.h"

namespace ferrowyn::devserver {

void SendJson(httplib::Response& res, int status, const nlohmann::json& body);
// Answers {"data": payload}, the envelope the client unwraps.
void SendData(httplib::Response& res, int status, const nlohmann::json& payload);
// Answers {"message": message}.
void SendError(httplib::Response& res, int status, const std::string& message);

// The body as a JSON object; otherwise answers 400 and gives none. An empty body counts as {} only
// when empty_is_object is set.
std::optional<nlohmann::json> ReadJsonObject(const httplib::Request& req, httplib::Response& res,
                                             bool empty_is_object = false);

// A required text member; otherwise answers 400 ("<key> is required" / "<key> must be a text").
std::optional<std::string> RequireText(const nlohmann::json& body, const char* key,
                                       httplib::Response& res);
// An optional text member: absent or null gives fallback; another kind answers 400 and gives none.
std::optional<std::string> OptionalText(const nlohmann::json& body, const char* key,
                                        const std::string& fallback, httplib::Response& res);

// The session of a valid, unexpired bearer token; otherwise answers 401 and gives null.
Session* Authenticate(State& state, const httplib::Request& req, httplib::Response& res,
                      TimePoint now);

bool IsValidEmail(const std::string& email);
std::string LowerCase(std::string text);
std::string UpperCase(std::string text);

}  // namespace ferrowyn::devserver
