/*
 * Draws icons as text in the icon font and recognises such glyphs inside strings. iconGlyph()
 * combines iconFont() and iconText() into a pixmap, and both text checks rest on one private-use
 * test applied to whole code points.
 */
#include "ui/shared/theme/icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace ferrowyn::ui {

QFont iconFont(int pixelSize) {
  QFont font(QString::fromLatin1(kIconFontFamily));
  font.setPixelSize(pixelSize);
  // Without this, Qt could fetch a missing glyph from some other family.
  font.setStyleStrategy(QFont::NoFontMerging);
  return font;
}

QString iconText(char32_t codePoint) { return QString::fromUcs4(&codePoint, 1); }

namespace {

bool isIconGlyph(char32_t codePoint) { return QChar::category(codePoint) == QChar::Other_PrivateUse; }

}  // namespace

bool holdsIconGlyph(QStringView text) {
  const QList<uint> codePoints = text.toUcs4();
  return std::any_of(codePoints.begin(), codePoints.end(), isIconGlyph);
}

bool isIconGlyphsOnly(QStringView text) {
  const QList<uint> codePoints = text.toUcs4();
  const auto glyphOrSpace = [](char32_t c) { return isIconGlyph(c) || QChar::isSpace(c); };
  // all_of is true for empty text, so the second check is what makes empty or blank text give
  // false.
  return std::all_of(codePoints.begin(), codePoints.end(), glyphOrSpace) && holdsIconGlyph(text);
}

QIcon iconGlyph(char32_t codePoint, QColor color, int pixelSize) {
  const qreal scale = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
  // Sized in device pixels but painted in logical ones: 20 at scale 2 gives 40 x 40 pixels, still
  // addressed as 0 to 20.
  QPixmap pixmap(QSize(pixelSize, pixelSize) * scale);
  pixmap.setDevicePixelRatio(scale);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setFont(iconFont(pixelSize));
  painter.setPen(color);
  painter.drawText(QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter, iconText(codePoint));
  painter.end();
  return QIcon(pixmap);
}

}  // namespace ferrowyn::ui
