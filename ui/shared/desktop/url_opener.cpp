/*
 * Hands addresses to the desktop through QDesktopServices and returns its answer.
 */
#include "ui/shared/desktop/url_opener.h"

#include <QDesktopServices>

namespace ferrowyn::ui {

UrlOpener systemUrlOpener() {
  return [](const QUrl& address) { return QDesktopServices::openUrl(address); };
}

}  // namespace ferrowyn::ui
