/*
 * Converts the account to and from JSON. Reading takes alternative member names for some fields,
 * while writing uses the name that reading looks for first, so written JSON can be read back.
 */
#include "ui/features/auth/domain/current_user.h"

#include "ui/core/errors/format_error.h"
#include "ui/features/auth/domain/iso_date_time.h"
#include "ui/features/auth/domain/json_text_member.h"

namespace ferrowyn::ui {

CurrentUser CurrentUser::fromJson(const nlohmann::ordered_json& json) {
  const auto id = jsonText(json, "id", "user_id");
  const auto email = jsonText(json, "email");
  // Only a missing or non-text member fails here; an empty id or email passes, as jsonText counts
  // empty text.
  if (!id || !email) throw FormatError("Invalid current user payload.");
  return CurrentUser{*id, *email, jsonText(json, "status"), jsonText(json, "plan_id", "planId"),
                     jsonDateTime(json, "expires_at", "expiresAt")};
}

nlohmann::ordered_json CurrentUser::toJson() const {
  nlohmann::ordered_json json;
  json["id"] = id.toStdString();
  json["email"] = email.toStdString();
  // Optional values that are none are left out, not written as null.
  if (status) json["status"] = status->toStdString();
  if (planId) json["plan_id"] = planId->toStdString();
  if (expiresAt) json["expires_at"] = formatIsoDateTimeUtc(*expiresAt).toStdString();
  return json;
}

CurrentUser CurrentUser::copyWith(std::optional<QDateTime> newExpiresAt,
                                  std::optional<QString> newPlanId) const {
  // Aggregate initialisation follows the order of the fields, where planId comes before expiresAt,
  // the reverse of the parameters.
  return CurrentUser{id, email, status, std::move(newPlanId), std::move(newExpiresAt)};
}

}  // namespace ferrowyn::ui
