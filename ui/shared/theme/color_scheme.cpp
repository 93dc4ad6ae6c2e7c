/*
 * Turns one seed colour into the light theme by fixing a hue and a chroma for each of six palettes
 * and then picking tones from them. The seed gives its hue to all but the error palette, but its
 * chroma only to the primary one. appColors() and inkColors() build their values on the first call
 * and return references to the same objects afterwards.
 */
#include "ui/shared/theme/color_scheme.h"

#include <algorithm>
#include <cmath>

#include "ui/shared/theme/tonal_palette.h"

namespace ferrowyn::ui {

ColorScheme ColorScheme::fromSeed(QRgb seed) {
  const TonalPalette source = TonalPalette::fromColor(QColor::fromRgb(seed));
  const double hue = source.hue();
  // Chroma has a floor so that a dull seed still gives a distinct primary: kSeedColor measures
  // about 29 and is raised to 36, while a seed at 50 would keep 50.
  const TonalPalette p(hue, std::max(source.chroma(), 36.0));
  const TonalPalette s(hue, 16.0);
  // fmod brings the turned hue back into the circle: 330 + 60 = 390 becomes 30.
  const TonalPalette t(std::fmod(hue + 60.0, 360.0), 24.0);
  const TonalPalette n(hue, 4.0);
  const TonalPalette nv(hue, 8.0);
  const TonalPalette e(37.0, 84.0);

  // A text colour lies at least 60 tones from its fill (100 on 40, 30 on 90), which gives the pair
  // its contrast, so change neither tone alone.
  ColorScheme c;
  c.primary = p.tone(40);
  c.onPrimary = p.tone(100);
  c.primaryContainer = p.tone(90);
  c.onPrimaryContainer = p.tone(10);
  c.inversePrimary = p.tone(80);
  c.secondary = s.tone(40);
  c.onSecondary = s.tone(100);
  c.secondaryContainer = s.tone(90);
  c.onSecondaryContainer = s.tone(10);
  c.tertiary = t.tone(40);
  c.onTertiary = t.tone(100);
  c.tertiaryContainer = t.tone(90);
  c.onTertiaryContainer = t.tone(10);
  c.error = e.tone(40);
  c.onError = e.tone(100);
  c.errorContainer = e.tone(90);
  c.onErrorContainer = e.tone(10);
  c.surface = n.tone(98);
  c.onSurface = n.tone(10);
  c.surfaceVariant = nv.tone(90);
  c.onSurfaceVariant = nv.tone(30);
  c.surfaceContainerLowest = n.tone(100);
  c.surfaceContainerLow = n.tone(96);
  c.surfaceContainer = n.tone(94);
  c.surfaceContainerHigh = n.tone(92);
  c.surfaceContainerHighest = n.tone(90);
  c.inverseSurface = n.tone(20);
  c.onInverseSurface = n.tone(95);
  c.outline = nv.tone(50);
  c.outlineVariant = nv.tone(80);
  c.shadow = n.tone(0);
  c.scrim = n.tone(0);
  return c;
}

const ColorScheme& appColors() {
  static const ColorScheme scheme = ColorScheme::fromSeed(kSeedColor);
  return scheme;
}

const InkColors& inkColors() {
  static const InkColors colors{QColor(0x2F, 0x3E, 0x3A), QColor(0xB4, 0x68, 0x5C),
                                QColor(0xA1, 0x4A, 0x2E)};
  return colors;
}

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

QString cssColor(const QColor& color) { return color.name(QColor::HexArgb); }

}  // namespace ferrowyn::ui
