#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

namespace ferrowyn::ui {

// Icons are glyphs of the Material Icons font that the runner ships in data/assets, drawn by
// code point:  label->setFont(iconFont(20)); label->setText(iconText(icons::power));
namespace icons {
inline constexpr char32_t power = 0xE8AC;         // power_settings_new
inline constexpr char32_t globe = 0xE80B;         // public
inline constexpr char32_t receipt = 0xE8B0;
inline constexpr char32_t personOutline = 0xE7FF;
inline constexpr char32_t arrowBack = 0xE5C4;
inline constexpr char32_t arrowBackIos = 0xE5E0;  // the rounded "back" chevron
inline constexpr char32_t close = 0xE5CD;
inline constexpr char32_t check = 0xE5CA;
inline constexpr char32_t checkCircle = 0xE86C;
inline constexpr char32_t chevronRight = 0xE5CC;
inline constexpr char32_t errorOutline = 0xE001;
inline constexpr char32_t infoOutline = 0xE88F;
inline constexpr char32_t supportAgent = 0xF0E2;  // headset with a microphone
inline constexpr char32_t warning = 0xE002;
inline constexpr char32_t language = 0xE894;
inline constexpr char32_t contentCopy = 0xE14D;
inline constexpr char32_t refresh = 0xE5D5;
inline constexpr char32_t visibility = 0xE8F4;
inline constexpr char32_t visibilityOff = 0xE8F5;
inline constexpr char32_t mailOutline = 0xE0E1;
inline constexpr char32_t lockOutline = 0xE899;
inline constexpr char32_t accountCircle = 0xE853;
inline constexpr char32_t devices = 0xE1B1;
inline constexpr char32_t cardGiftcard = 0xE8F6;
inline constexpr char32_t redeem = 0xE8B1;
inline constexpr char32_t exitToApp = 0xE879;
inline constexpr char32_t vpnKey = 0xE0DA;
inline constexpr char32_t ticket = 0xE638;  // confirmation_number
inline constexpr char32_t sailing = 0xE502;
inline constexpr char32_t travelExplore = 0xE2DB;  // globe with a magnifier
inline constexpr char32_t logout = 0xE9BA;
inline constexpr char32_t shield = 0xE9E0;
inline constexpr char32_t nightlightRound = 0xEF5E;  // crescent moon
inline constexpr char32_t error = 0xE000;
}  // namespace icons

inline constexpr const char* kIconFontFamily = "Material Icons";

QFont iconFont(int pixelSize);
QString iconText(char32_t codePoint);
// The glyph as an icon, for widgets that take a QIcon (line-edit actions, tool buttons).
QIcon iconGlyph(char32_t codePoint, QColor color, int pixelSize = 20);

// The icon font draws private-use code points, which a screen reader would read out as such.
// Whether the text holds one of them; whether it holds nothing else but spaces.
bool holdsIconGlyph(QStringView text);
bool isIconGlyphsOnly(QStringView text);

}  // namespace ferrowyn::ui
