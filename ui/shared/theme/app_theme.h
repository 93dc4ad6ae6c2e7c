#pragma once

#include <QPalette>
#include <QString>

class QAbstractButton;
class QApplication;
class QWidget;

namespace ferrowyn::ui {

// The look of the whole application, set once at start-up:
//   loadAppFonts(assetsFolder);   // the icon font from data/assets
//   applyAppTheme(app);           // Fusion, the seed palette, the text font, serial fills
// and again applyAppFont() whenever the interface language changes. Widgets take further
// colours from appColors() and fonts from textFont(TextRole).

// Loads the icon font from the folder (the runner's data/assets); the shipped file is used even
// where the system has the family too. False when the font is neither there nor installed, so
// icons would show as plain boxes.
bool loadAppFonts(const QString& assetsFolder);
void applyAppTheme(QApplication& app);
// The default font for the active language.
void applyAppFont(QApplication& app);
QPalette appPalette();

// Button variants; the button keeps its own text, icon and accessible name.
// `icon`: a round, frameless button showing one icon glyph in the caller's icon font.
// A styled button takes the focus only by Tab and shows its focus ring only while the keyboard
// brought the focus (not when the window opens on it, nor when Qt hands it on from a hidden page).
enum class ButtonVariant { filled, tonal, outlined, text, icon };
void styleButton(QAbstractButton& button, ButtonVariant variant);
// Has a styled button read its style sheet again after a property the sheet selects on changed
// (busy, blocked by a dialog); the sizes set after styling stay.
void restyleButton(QWidget& button);

// Whether the widget should show a focus ring: it has the focus and its window's last focus
// change came from the keyboard, as the platform styles decide.
bool hasKeyboardFocus(const QWidget& widget);

}  // namespace ferrowyn::ui
