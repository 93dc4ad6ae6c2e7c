#pragma once

#include <QWidget>

class QVBoxLayout;
class QPainter;

namespace ferrowyn::ui {

// Paints the paper card's rounded, translucent face over the whole widget; for cards that lay
// themselves out.
void paintPaperCard(QWidget& card, int radius = 20, int fillAlpha = 232);

// A rounded, translucent paper card holding a column, for content laid over the landscape.
class PaperCard : public QWidget {
  Q_OBJECT

 public:
  explicit PaperCard(QWidget* parent = nullptr, int radius = 20);

  QVBoxLayout* column() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int _radius;
};

}  // namespace ferrowyn::ui
