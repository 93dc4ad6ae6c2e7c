/*
 * Builds text fonts from a role or an explicit size, with the family order chosen by language. The
 * role overloads look up size, weight and spacing, then go through the size overload, where the
 * font is put together. The overloads without a language read the active one at the moment of the
 * call, so a font already handed out does not follow a later language change.
 */
#include "ui/shared/theme/type_scale.h"

#include <QFontDatabase>

#include "ui/core/localization/active_language.h"

namespace ferrowyn::ui {
namespace {

struct Style {
  int pixelSize;
  QFont::Weight weight;
  double letterSpacing;
};

// The switch has no default, so a compiler that checks enum switches can point out a role without
// a style.
Style styleOf(TextRole role) {
  switch (role) {
    case TextRole::displayLarge: return {57, QFont::Normal, -0.25};
    case TextRole::displayMedium: return {45, QFont::Normal, 0};
    case TextRole::displaySmall: return {36, QFont::Normal, 0};
    case TextRole::headlineLarge: return {32, QFont::Normal, 0};
    case TextRole::headlineMedium: return {28, QFont::Normal, 0};
    case TextRole::headlineSmall: return {24, QFont::Normal, 0};
    case TextRole::titleLarge: return {22, QFont::Normal, 0};
    case TextRole::titleMedium: return {16, QFont::Medium, 0.15};
    case TextRole::titleSmall: return {14, QFont::Medium, 0.1};
    case TextRole::bodyLarge: return {16, QFont::Normal, 0.5};
    case TextRole::bodyMedium: return {14, QFont::Normal, 0.25};
    case TextRole::bodySmall: return {12, QFont::Normal, 0.4};
    case TextRole::labelLarge: return {14, QFont::Medium, 0.1};
    case TextRole::labelMedium: return {12, QFont::Medium, 0.5};
    case TextRole::labelSmall: return {11, QFont::Medium, 0.5};
  }
  // Reached only by a value outside the enum; it gets plain 14 px text.
  return {14, QFont::Normal, 0};
}

// The desktop's own UI families first (Windows), then the ones shipped on Linux.
const QStringList kLatinFamilies = {QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans")};
const QStringList kChineseFamilies = {QStringLiteral("Microsoft YaHei UI"),
                                      QStringLiteral("Noto Sans CJK SC")};

// Keeps the order of the candidates, not that of the system, because the first family found
// becomes the preferred one. The system is asked on each call, so fonts added at run time are
// taken into account.
QStringList installed(const QStringList& candidates) {
  const QStringList families = QFontDatabase::families();
  QStringList found;
  for (const QString& family : candidates) {
    if (families.contains(family, Qt::CaseInsensitive)) found << family;
  }
  return found;
}

}  // namespace

QStringList textFamilies(const QString& languageCode) {
  // Only the exact code "zh" matches; "zh-CN" would get the Latin families first. Both lists are
  // joined either way, so characters missing in one family can come from the next.
  if (languageCode == QStringLiteral("zh")) return installed(kChineseFamilies + kLatinFamilies);
  return installed(kLatinFamilies + kChineseFamilies);
}

QFont textFont(int pixelSize, QFont::Weight weight, const QString& languageCode) {
  QFont font;
  const QStringList families = textFamilies(languageCode);
  // With none of the candidates installed, the font keeps the application's default family.
  if (!families.isEmpty()) font.setFamilies(families);
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  // Hinting would fit glyphs to the pixel grid and could change their widths between display
  // scales.
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

QFont textFont(int pixelSize, QFont::Weight weight) {
  return textFont(pixelSize, weight, i18n::activeLanguageCode());
}

QFont textFont(TextRole role, const QString& languageCode) {
  const Style style = styleOf(role);
  QFont font = textFont(style.pixelSize, style.weight, languageCode);
  // Absolute spacing is in pixels, added after each character: bodyLarge gets 0.5 px.
  if (style.letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
  return font;
}

QFont textFont(TextRole role) { return textFont(role, i18n::activeLanguageCode()); }

}  // namespace ferrowyn::ui
