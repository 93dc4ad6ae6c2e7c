#pragma once

#include <QFont>
#include <QString>

namespace ferrowyn::ui::shell_icons {

// Code points in the Material Icons font that data/assets ships.
inline constexpr char16_t kPower = 0xE63C;
inline constexpr char16_t kGlobe = 0xE80B;          // "public"
inline constexpr char16_t kReceipt = 0xE8B0;
inline constexpr char16_t kPersonOutline = 0xE7FF;
inline constexpr char16_t kBackArrow = 0xE5C4;      // "arrow_back"

inline QString glyph(char16_t codePoint) { return QString(QChar(codePoint)); }

inline QFont font(int pixelSize) {
  QFont icons(QStringLiteral("Material Icons"));
  icons.setPixelSize(pixelSize);
  return icons;
}

}  // namespace ferrowyn::ui::shell_icons
