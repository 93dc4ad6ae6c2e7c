#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace ferrowyn::ui {

// An ISO 8601 date-time text, or none when it does not parse.
std::optional<QDateTime> parseIsoDateTime(const QString& text);
// UTC with milliseconds and "Z": 2025-01-31T08:00:00.000Z.
QString formatIsoDateTimeUtc(const QDateTime& value);

}  // namespace ferrowyn::ui
