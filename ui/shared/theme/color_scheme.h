#pragma once

#include <QColor>
#include <QRgb>

namespace ferrowyn::ui {

// The application's seed colour (ARGB).
inline constexpr QRgb kSeedColor = 0xFF0F766E;

// The colour roles of the light theme, generated from a seed through tonal palettes: a primary
// palette of the seed's hue, a quieter secondary, a tertiary 60° round the hue wheel, neutrals
// for surfaces and text, and a red error palette.
struct ColorScheme {
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer, inversePrimary;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  QColor error, onError, errorContainer, onErrorContainer;
  QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
  QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
      surfaceContainerHighest;
  QColor inverseSurface, onInverseSurface;
  QColor outline, outlineVariant, shadow, scrim;

  static ColorScheme fromSeed(QRgb seed);
};

// The scheme of kSeedColor, computed once; it never changes while the application runs.
const ColorScheme& appColors();

}  // namespace ferrowyn::ui
