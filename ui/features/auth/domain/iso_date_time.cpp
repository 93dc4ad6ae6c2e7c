/*
 * Parses and writes the date-time texts that the account and token JSON carry.
 */
#include "ui/features/auth/domain/iso_date_time.h"

namespace ferrowyn::ui {

std::optional<QDateTime> parseIsoDateTime(const QString& text) {
  const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!parsed.isValid()) return std::nullopt;
  return parsed;
}

QString formatIsoDateTimeUtc(const QDateTime& value) {
  // The Z is appended as plain text, so the conversion to UTC must come first: 16:00 at +08:00
  // becomes 08:00:00.000Z.
  return value.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + QLatin1Char('Z');
}

}  // namespace ferrowyn::ui
