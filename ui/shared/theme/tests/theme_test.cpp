/*
 * Checks the theme's colours, tones, icon glyphs and text fonts as the application would receive
 * them. Colours are judged by measured luminance and contrast rather than by fixed values, so the
 * seed can change without rewriting most expectations. Font checks ask the font system what it
 * really has, so their result depends on the fonts installed, and a QApplication must exist before
 * they run.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <cmath>

#include "ui/shared/theme/app_theme.h"
#include "ui/shared/theme/color_scheme.h"
#include "ui/shared/theme/icons.h"
#include "ui/shared/theme/tonal_palette.h"
#include "ui/shared/theme/type_scale.h"

namespace ferrowyn::ui {
namespace {

// Relative luminance: the sRGB curve is undone for each channel before weighting. The weights add
// up to 1, so black gives 0 and white gives 1.
double luminance(const QColor& color) {
  const auto linear = [](double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
         0.0722 * linear(color.blueF());
}

// The lighter colour is put on top, so the argument order does not matter. Equal colours give 1,
// black against white gives 1.05 / 0.05 = 21.
double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ThemeTest, TheSchemeKeepsTheSeedHueAndReadablePairs) {
  const ColorScheme& c = appColors();
  const double seedHue = TonalPalette::fromColor(QColor::fromRgb(kSeedColor)).hue();
  // Hues are compared as plain degrees, which works because this seed lies near 187, far from the
  // jump between 360 and 0. The tolerance absorbs the rounding to 8-bit channels.
  EXPECT_NEAR(TonalPalette::fromColor(c.primary).hue(), seedHue, 3.0);
  EXPECT_NEAR(TonalPalette::fromColor(c.primaryContainer).hue(), seedHue, 6.0);
  EXPECT_GT(c.error.red(), c.error.green() * 2);

  struct Pair {
    const char* name;
    QColor foreground, background;
  };
  const Pair pairs[] = {
      {"primary", c.onPrimary, c.primary},
      {"primaryContainer", c.onPrimaryContainer, c.primaryContainer},
      {"secondaryContainer", c.onSecondaryContainer, c.secondaryContainer},
      {"error", c.onError, c.error},
      {"surface", c.onSurface, c.surface},
      {"surfaceVariant", c.onSurfaceVariant, c.surfaceVariant},
      {"inverseSurface", c.onInverseSurface, c.inverseSurface},
  };
  for (const auto& pair : pairs) {
    // 4.5 is the WCAG AA minimum for normal-size text.
    EXPECT_GE(contrast(pair.foreground, pair.background), 4.5) << pair.name;
  }
}

TEST(ThemeTest, TonesRunFromBlackToWhiteInOrder) {
  const TonalPalette palette = TonalPalette::fromColor(QColor::fromRgb(kSeedColor));
  EXPECT_EQ(palette.tone(0), QColor(Qt::black));
  EXPECT_EQ(palette.tone(100), QColor(Qt::white));
  // Starts below 0 so that black, with luminance 0, passes the strict comparison.
  double previous = -1.0;
  for (int tone = 0; tone <= 100; tone += 10) {
    const double l = luminance(palette.tone(tone));
    EXPECT_GT(l, previous) << tone;
    previous = l;
  }
}

TEST(ThemeTest, EveryIconHasAGlyphInTheShippedFont) {
  ASSERT_TRUE(loadAppFonts(QString()));
  const QFontMetrics metrics(iconFont(24));
  // iconFont() only requests a family; QFontInfo tells which one was matched, so a substitute font
  // cannot pass unnoticed.
  EXPECT_EQ(QFontInfo(iconFont(24)).family(), QString::fromLatin1(kIconFontFamily));
  const char32_t all[] = {
      icons::power, icons::globe, icons::receipt, icons::personOutline, icons::arrowBack,
      icons::arrowBackIos, icons::close, icons::check, icons::checkCircle, icons::chevronRight,
      icons::errorOutline, icons::infoOutline, icons::warning, icons::language,
      icons::contentCopy, icons::refresh, icons::visibility, icons::visibilityOff,
      icons::mailOutline, icons::lockOutline, icons::accountCircle, icons::devices,
      icons::cardGiftcard, icons::redeem, icons::exitToApp, icons::vpnKey};
  for (char32_t icon : all) EXPECT_TRUE(metrics.inFontUcs4(icon)) << std::hex << static_cast<unsigned>(icon);
}

TEST(ThemeTest, TextFontsCoverBothLanguages) {
  for (const QString& language : {QStringLiteral("zh"), QStringLiteral("en")}) {
    const QFont font = textFont(TextRole::bodyLarge, language);
    EXPECT_EQ(font.pixelSize(), 16);
    ASSERT_FALSE(font.families().isEmpty()) << language.toStdString();
    const QFontMetrics metrics(font);
    EXPECT_TRUE(metrics.inFont(QChar(0x6F9C))) << language.toStdString();  // 澜
    EXPECT_TRUE(metrics.inFont(QLatin1Char('A'))) << language.toStdString();
  }
  // value(0) yields an empty string for an empty list, so a missing font fails the comparison
  // instead of reading out of range. The expected name comes first only where the Windows family
  // listed before it is absent.
  EXPECT_EQ(textFamilies(QStringLiteral("zh")).value(0), QStringLiteral("Noto Sans CJK SC"));
}

TEST(ThemeTest, ApplyingTheThemeSetsFusionAndTheSeedPalette) {
  // This changes the process-wide application, so tests that run later in the same process see the
  // theme too.
  applyAppTheme(*qApp);
  EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
  EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), appColors().primary);
  QPushButton button(QStringLiteral("OK"));
  styleButton(button, ButtonVariant::filled);
  EXPECT_TRUE(button.styleSheet().contains(appColors().primary.name(QColor::HexArgb)));
}

}  // namespace
}  // namespace ferrowyn::ui
