#pragma once

#include <QComboBox>
#include <functional>

#include "ui/core/config/connection_modes.h"

namespace ferrowyn::ui {

// The capture mode as a drop-down without an underline: "系统代理" (system proxy) and "TUN"
// (never translated). A choice calls onChanged with the chosen mode; the value shown stays the
// owner's mode until it hands a new one. Without onChanged the drop-down is disabled. Expanded,
// it fills its row; otherwise it takes the width of its longest item.
class CaptureModeDropDown : public QComboBox {
  Q_OBJECT

 public:
  explicit CaptureModeDropDown(QWidget* parent = nullptr);

  void setMode(WindowsCaptureMode mode);
  WindowsCaptureMode mode() const { return _mode; }
  void setOnChanged(std::function<void(WindowsCaptureMode)> onChanged);
  void setExpanded(bool expanded);
  void retranslate();
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _choose(int index);
  void _showMode();

  WindowsCaptureMode _mode = WindowsCaptureMode::systemProxy;
  std::function<void(WindowsCaptureMode)> _onChanged;
};

}  // namespace ferrowyn::ui
