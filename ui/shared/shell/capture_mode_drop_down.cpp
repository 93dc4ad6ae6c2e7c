#include "ui/shared/shell/capture_mode_drop_down.h"

#include "ui/core/localization/translate.h"

namespace ferrowyn::ui {
namespace {

constexpr WindowsCaptureMode kModes[] = {WindowsCaptureMode::systemProxy, WindowsCaptureMode::tun};

}  // namespace

CaptureModeDropDown::CaptureModeDropDown(QWidget* parent) : QComboBox(parent) {
  setFrame(false);
  setSizeAdjustPolicy(QComboBox::AdjustToContents);
  setMinimumHeight(36);
  addItem(QString());
  // The capture mode's name, the same in every language.
  addItem(QStringLiteral("TUN"));
  retranslate();
  setExpanded(false);
  setEnabled(false);
  connect(this, &QComboBox::activated, this, &CaptureModeDropDown::_choose);
  _showMode();
}

void CaptureModeDropDown::setMode(WindowsCaptureMode mode) {
  _mode = mode;
  _showMode();
}

void CaptureModeDropDown::setOnChanged(std::function<void(WindowsCaptureMode)> onChanged) {
  _onChanged = std::move(onChanged);
  setEnabled(static_cast<bool>(_onChanged));
}

void CaptureModeDropDown::setExpanded(bool expanded) {
  setSizePolicy(expanded ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void CaptureModeDropDown::retranslate() {
  setItemText(0, i18n::tr(QStringLiteral("系统代理")));
  _showMode();
  updateGeometry();
}

void CaptureModeDropDown::_choose(int index) {
  _showMode();
  if (index < 0 || index >= static_cast<int>(std::size(kModes)) || !_onChanged) return;
  const auto onChanged = _onChanged;
  onChanged(kModes[index]);
}

void CaptureModeDropDown::_showMode() {
  setCurrentIndex(_mode == WindowsCaptureMode::systemProxy ? 0 : 1);
  setAccessibleName(currentText());
}

}  // namespace ferrowyn::ui
