#pragma once

#include <QString>

namespace ferrowyn::ui {

// The user's application-data folder of this product: <generic data location>/<company>/<product>.
QString appDataFolder();

}  // namespace ferrowyn::ui
