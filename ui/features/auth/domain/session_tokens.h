#pragma once

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>

namespace ferrowyn::ui {

// The session's token pair. The expiry is kept but never decides anything: refreshing is driven
// by a 401 answer.
struct SessionTokens {
  QString accessToken;
  QString refreshToken;
  QDateTime accessExpiresAt;

  // Throws FormatError "Invalid session token payload." when a member is missing.
  static SessionTokens fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;

  bool operator==(const SessionTokens&) const = default;
};

}  // namespace ferrowyn::ui
