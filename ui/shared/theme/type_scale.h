#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace ferrowyn::ui {

// The type scale: sizes in pixels, weights and letter spacing of each role.
enum class TextRole {
  displayLarge, displayMedium, displaySmall,
  headlineLarge, headlineMedium, headlineSmall,
  titleLarge, titleMedium, titleSmall,
  bodyLarge, bodyMedium, bodySmall,
  labelLarge, labelMedium, labelSmall,
};

// The font of a role in the given language ("zh" puts the Chinese family first, anything else
// the Latin one, each falling back to the other).
QFont textFont(TextRole role, const QString& languageCode);
// textFont in the interface's active language (i18n::activeLanguageCode).
QFont textFont(TextRole role);
// A font of the text families with an explicit pixel size and weight, for the places whose
// size is not on the scale (a 20 px panel title, a 17 px bar title).
QFont textFont(int pixelSize, QFont::Weight weight, const QString& languageCode);
QFont textFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// The installed families, in order of preference, for the language.
QStringList textFamilies(const QString& languageCode);

}  // namespace ferrowyn::ui
