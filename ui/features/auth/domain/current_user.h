#pragma once

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace ferrowyn::ui {

// The signed-in account.
struct CurrentUser {
  QString id;
  QString email;
  std::optional<QString> status;
  std::optional<QString> planId;
  // End of the membership; none means never subscribed.
  std::optional<QDateTime> expiresAt;

  // Throws FormatError "Invalid current user payload." when "id"/"user_id" or "email" is missing.
  static CurrentUser fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  // The same account with exactly these two values (none clears them).
  CurrentUser copyWith(std::optional<QDateTime> newExpiresAt,
                       std::optional<QString> newPlanId) const;

  bool operator==(const CurrentUser&) const = default;
};

}  // namespace ferrowyn::ui
