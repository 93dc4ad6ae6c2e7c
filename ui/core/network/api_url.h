#pragma once

#include <QString>
#include <QUrl>

namespace ferrowyn::ui {

// The API base URL followed by a path, joined as text.
QUrl apiUrl(const QString& baseUrl, const QString& path);
// The same, after removing one trailing "/" from the base URL.
QUrl apiUrlTrimmed(const QString& baseUrl, const QString& path);

}  // namespace ferrowyn::ui
