#pragma once

#include <QColor>
#include <QLabel>
#include <QMargins>

#include "ui/shared/theme/type_scale.h"

namespace ferrowyn::ui {

// A short plain text in a small rounded frame, filled with a tint or outlined like a seal:
// "当前设备" beside a device's name, a plan's bonus, a referral counter.
class BadgeLabel : public QLabel {
  Q_OBJECT

 public:
  struct Style {
    TextRole role = TextRole::labelMedium;
    QMargins padding{8, 2, 8, 2};
    double radius = 8;
    QColor text;
    // No fill when invalid.
    QColor fill;
    // No outline when invalid.
    QColor outline;
    double outlineWidth = 1.2;
  };
  // Text on a tinted face.
  static Style tinted(QColor fill, QColor text);
  // Text and a thin frame in one colour, on nothing.
  static Style sealed(QColor color);

  BadgeLabel(const QString& text, Style style, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Style _style;
};

}  // namespace ferrowyn::ui
