/*
 * Joins and escapes URL text.
 */
#include "ui/core/network/api_url.h"

namespace ferrowyn::ui {

QUrl apiUrl(const QString& baseUrl, const QString& path) { return QUrl(baseUrl + path); }

QString encodeUriComponent(const QString& text) {
  // Qt already spares letters, digits and "-._~"; the list adds the other five.
  return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

}  // namespace ferrowyn::ui
