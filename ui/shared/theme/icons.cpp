#include "ui/shared/theme/icons.h"

namespace ferrowyn::ui {

QFont iconFont(int pixelSize) {
  QFont font(QString::fromLatin1(kIconFontFamily));
  font.setPixelSize(pixelSize);
  font.setStyleStrategy(QFont::NoFontMerging);
  return font;
}

QString iconText(char32_t codePoint) { return QString::fromUcs4(&codePoint, 1); }

}  // namespace ferrowyn::ui
