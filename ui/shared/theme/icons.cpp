#include "ui/shared/theme/icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

namespace ferrowyn::ui {

QFont iconFont(int pixelSize) {
  QFont font(QString::fromLatin1(kIconFontFamily));
  font.setPixelSize(pixelSize);
  font.setStyleStrategy(QFont::NoFontMerging);
  return font;
}

QString iconText(char32_t codePoint) { return QString::fromUcs4(&codePoint, 1); }

QIcon iconGlyph(char32_t codePoint, QColor color, int pixelSize) {
  const qreal scale = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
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
