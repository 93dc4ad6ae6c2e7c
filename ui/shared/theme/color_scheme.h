#pragma once

#include <QColor>
#include <QRgb>
#include <QString>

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

// The ink-wash tones the pages share beside the scheme: the dark green-grey ink of headings and
// text on paper, the cinnabar of seals and of what has lapsed, the rust of warnings.
struct InkColors {
  QColor ink, cinnabar, warning;
};
const InkColors& inkColors();

// The colour with its alpha set to `alpha` (0 to 1).
QColor withAlpha(QColor color, double alpha);
// The colour as a style-sheet value, alpha included.
QString cssColor(const QColor& color);

}  // namespace ferrowyn::ui
