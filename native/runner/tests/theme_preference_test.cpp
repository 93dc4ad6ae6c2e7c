/*
 * Checks how the stored light-theme number becomes a dark-mode answer. One fake store is rewritten
 * step by step, so each expectation rests on the write just before it.
 */
#include "native/runner/theme_preference.h"

#include <gtest/gtest.h>

#include "native/platform/fakes/fake_user_settings_store.h"

namespace ferrowyn {
namespace {

TEST(AppsUseDarkTheme, DarkExactlyWhenTheLightValueIsZero) {
  FakeUserSettingsStore settings;
  EXPECT_EQ(AppsUseDarkTheme(settings), std::nullopt);
  settings.WriteDword(kPersonalizeKey, kAppsUseLightThemeValue, 0);
  EXPECT_EQ(AppsUseDarkTheme(settings), true);
  settings.WriteDword(kPersonalizeKey, kAppsUseLightThemeValue, 1);
  EXPECT_EQ(AppsUseDarkTheme(settings), false);
  // Only zero means dark: 2 gives false just as 1 does.
  settings.WriteDword(kPersonalizeKey, kAppsUseLightThemeValue, 2);
  EXPECT_EQ(AppsUseDarkTheme(settings), false);
  settings.WriteString(kPersonalizeKey, kAppsUseLightThemeValue, "0");
  EXPECT_EQ(AppsUseDarkTheme(settings), std::nullopt);  // wrong type reads as absent
}

}  // namespace
}  // namespace ferrowyn
