#pragma once

#include <QUrl>
#include <functional>

namespace ferrowyn::ui {

// Opens an address in the user's default browser; true when the desktop accepted it. Pages
// take one of these instead of calling the desktop themselves, so tests can record the call.
using UrlOpener = std::function<bool(const QUrl& address)>;

// The desktop's own opener (QDesktopServices).
UrlOpener systemUrlOpener();

}  // namespace ferrowyn::ui
