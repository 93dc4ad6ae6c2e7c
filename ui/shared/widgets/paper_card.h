#pragma once

#include <QWidget>

class QVBoxLayout;

namespace ferrowyn::ui {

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
