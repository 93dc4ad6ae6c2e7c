#pragma once

#include <QString>
#include <QUrl>

namespace ferrowyn::ui {

// The API base URL followed by a path, joined as text.
QUrl apiUrl(const QString& baseUrl, const QString& path);

// The text as one URI component: UTF-8, with every byte but ASCII letters, digits and
// - _ . ! ~ * ' ( ) written as % and two upper-case hexadecimal digits ("a/b" → "a%2Fb").
QString encodeUriComponent(const QString& text);

}  // namespace ferrowyn::ui
