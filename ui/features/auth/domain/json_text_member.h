#pragma once

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "ui/features/auth/domain/iso_date_time.h"

namespace ferrowyn::ui {

// A member counts only when it is a JSON text; an empty text counts.
inline std::optional<QString> jsonText(const nlohmann::ordered_json& json, std::string_view first,
                                       std::string_view second = {}) {
  for (std::string_view name : {first, second}) {
    if (name.empty()) continue;
    const auto it = json.find(name);
    if (it != json.end() && it->is_string()) {
      return QString::fromStdString(it->get_ref<const std::string&>());
    }
  }
  return std::nullopt;
}

// A text member that parses as an ISO 8601 date-time; text that does not parse counts as absent.
inline std::optional<QDateTime> jsonDateTime(const nlohmann::ordered_json& json,
                                             std::string_view first, std::string_view second) {
  for (std::string_view name : {first, second}) {
    if (const std::optional<QString> text = jsonText(json, name)) {
      if (auto parsed = parseIsoDateTime(*text)) return parsed;
    }
  }
  return std::nullopt;
}

}  // namespace ferrowyn::ui
