#pragma once

#include <optional>

#include "native/platform/user_settings_store.h"

namespace ferrowyn {

inline constexpr const char* kPersonalizeKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr const char* kAppsUseLightThemeValue = "AppsUseLightTheme";

// Whether the user's apps use the dark theme: true exactly when AppsUseLightTheme reads 0;
// nothing when the value cannot be read (the title bar then keeps the system's default).
std::optional<bool> AppsUseDarkTheme(UserSettingsStore& settings);

}  // namespace ferrowyn
