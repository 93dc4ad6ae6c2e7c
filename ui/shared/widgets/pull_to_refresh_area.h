#pragma once

#include <QElapsedTimer>
#include <QScrollArea>
#include <optional>

namespace ferrowyn::ui {

// A scroll area that can always be pulled down past its top to ask for a refresh, also when its
// content fits: by the wheel (or touchpad) while at the top, or by dragging the content down
// with the mouse. Each completed pull sends refreshRequested once. It is no Tab stop.
class PullToRefreshArea : public QScrollArea {
  Q_OBJECT

 public:
  // How far (in pixels of wheel delta or drag) a pull must go.
  static constexpr int kPullDistance = 120;
  static constexpr int kWheelPauseMs = 400;

  explicit PullToRefreshArea(QWidget* parent = nullptr);

 signals:
  void refreshRequested();

 protected:
  void wheelEvent(QWheelEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  bool _atTop() const;
  void _pull(int by);

  int _pulled = 0;
  bool _fired = false;
  std::optional<int> _dragStartY;
  QElapsedTimer _lastWheel;
};

}  // namespace ferrowyn::ui
