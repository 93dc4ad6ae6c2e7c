/*
 * Converts the token pair and its expiry to and from JSON, reading snake_case or camelCase member
 * names and writing snake_case.
 */
#include "ui/features/auth/domain/session_tokens.h"

#include "ui/core/errors/format_error.h"
#include "ui/features/auth/domain/iso_date_time.h"
#include "ui/features/auth/domain/json_text_member.h"

namespace ferrowyn::ui {

SessionTokens SessionTokens::fromJson(const nlohmann::ordered_json& json) {
  const auto access = jsonText(json, "access_token", "accessToken");
  const auto refresh = jsonText(json, "refresh_token", "refreshToken");
  // The camelCase name is also tried when the snake_case text is present but does not parse.
  const auto expires = jsonDateTime(json, "access_expires_at", "accessExpiresAt");
  // Unlike the account's optional expiry, a token expiry that does not parse fails the whole
  // payload.
  if (!access || !refresh || !expires) throw FormatError("Invalid session token payload.");
  return SessionTokens{*access, *refresh, *expires};
}

nlohmann::ordered_json SessionTokens::toJson() const {
  nlohmann::ordered_json json;
  json["access_token"] = accessToken.toStdString();
  json["refresh_token"] = refreshToken.toStdString();
  json["access_expires_at"] = formatIsoDateTimeUtc(accessExpiresAt).toStdString();
  return json;
}

}  // namespace ferrowyn::ui
