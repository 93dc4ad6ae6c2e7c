/*
 * Turns the stored light-theme flag into a dark one: 0 gives true, 1 gives false.
 */
#include "native/runner/theme_preference.h"

namespace ferrowyn {

std::optional<bool> AppsUseDarkTheme(UserSettingsStore& settings) {
  const std::optional<uint32_t> light =
      settings.ReadDword(kPersonalizeKey, kAppsUseLightThemeValue);
  if (!light) return std::nullopt;
  return *light == 0;
}

}  // namespace ferrowyn
