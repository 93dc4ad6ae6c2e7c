#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <array>
#include <functional>

#include "ui/core/config/connection_modes.h"

namespace ferrowyn::ui {

// One half of a two-segment selector, drawn as part of one outlined pill.
class SelectorSegment : public QAbstractButton {
  Q_OBJECT

 public:
  enum class Side { left, right };
  SelectorSegment(Side side, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Side _side;
};

// The routing mode as two segments, "智能" (smart) and "全局" (global), with the shown mode
// selected and no check mark. Choosing the other segment calls onChanged with it; the selection
// moves only when the owner shows the new mode. Without onChanged the selector is disabled.
class RoutingModeSelector : public QWidget {
  Q_OBJECT

 public:
  explicit RoutingModeSelector(QWidget* parent = nullptr);

  void setMode(MihomoRoutingMode mode);
  MihomoRoutingMode mode() const { return _mode; }
  void setOnChanged(std::function<void(MihomoRoutingMode)> onChanged);
  void retranslate();
  SelectorSegment* segment(MihomoRoutingMode mode) const;

 private:
  void _choose(MihomoRoutingMode mode);
  void _showMode();

  std::array<SelectorSegment*, 2> _segments;
  MihomoRoutingMode _mode = MihomoRoutingMode::smart;
  std::function<void(MihomoRoutingMode)> _onChanged;
};

}  // namespace ferrowyn::ui
