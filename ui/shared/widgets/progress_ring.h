#pragma once

#include <QColor>
#include <QWidget>
#include <memory>

namespace ferrowyn::ui {

class AnimationController;
class Ticker;

// The kit's circular progress indicator: an arc turning once every 1.4 s on the application's
// ticker while the ring is shown (a still arc with animations disabled or without a ticker).
class ProgressRing : public QWidget {
  Q_OBJECT

 public:
  explicit ProgressRing(Ticker* ticker, int diameter = 32, QWidget* parent = nullptr);
  ~ProgressRing() override;

  void setColor(QColor color);
  QSize sizeHint() const override { return {_diameter, _diameter}; }
  bool isTurning() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int _diameter;
  QColor _color;
  std::unique_ptr<AnimationController> _turn;
};

}  // namespace ferrowyn::ui
