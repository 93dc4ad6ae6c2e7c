/*
 * A combo box with its own painting that shows a mode held by its owner. A user's choice is first
 * undone on screen and then reported through the callback, and the display changes only when
 * setMode brings the new mode. The item texts, the shown index and the accessible name are brought
 * up to date together whenever the mode or the language changes.
 */
#include "ui/shared/shell/capture_mode_drop_down.h"

#include <QPainter>
#include <algorithm>

#include "ui/core/localization/translate.h"
#include "ui/shared/overlay/overlay_layer.h"
#include "ui/shared/theme/app_theme.h"
#include "ui/shared/theme/color_scheme.h"
#include "ui/shared/theme/icons.h"
#include "ui/shared/theme/type_scale.h"

namespace ferrowyn::ui {
namespace {

// The order must match the items added in the constructor and the indexes used in _showMode,
// because _choose looks the mode up by item index.
constexpr WindowsCaptureMode kModes[] = {WindowsCaptureMode::systemProxy, WindowsCaptureMode::tun};
constexpr int kHeight = 36;
constexpr int kTextInset = 14;
constexpr int kArrowBox = 28;
constexpr char32_t kArrowDropDown = 0xE5C5;

}  // namespace

CaptureModeDropDown::CaptureModeDropDown(QWidget* parent) : QComboBox(parent) {
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  addItem(QString());
  // The capture mode's name, the same in every language.
  addItem(QStringLiteral("TUN"));
  retranslate();
  setExpanded(false);
  setEnabled(false);
  // Unlike currentIndexChanged, activated is sent only for a choice by the user, so the
  // setCurrentIndex in _showMode does not come back here as a choice.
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

QSize CaptureModeDropDown::sizeHint() const {
  const QFontMetrics metrics(textFont(TextRole::labelLarge));
  int widest = 0;
  for (int i = 0; i < count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
  // For a longest text of 60 this gives 14 + 60 + 8 + 28 = 110 wide.
  return {kTextInset + widest + 8 + kArrowBox, kHeight};
}

// Drawn by hand: the current value and an arrow in a quiet rounded box, without an underline.
void CaptureModeDropDown::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& colors = appColors();
  const bool enabled = drawsEnabled(*this);
  // Moving in by half a pixel puts the 1 wide outline on whole pixels, inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = 10;
  painter.setPen(QPen(enabled ? colors.outline : withAlpha(colors.onSurface, 0.12), 1));
  painter.setBrush(underMouse() && enabled ? withAlpha(colors.onSurface, 0.06) : QColor(Qt::transparent));
  painter.drawRoundedRect(box, radius, radius);
  // A ring only when the focus came from the keyboard, as the platform style draws it.
  if (hasKeyboardFocus(*this)) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colors.primary, 1.5));
    // The radius shrinks by the same 1.5 as the box, so the ring's corners run parallel to the
    // outline.
    painter.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1.5, radius - 1.5);
  }
  const QColor ink = enabled ? colors.onSurface : withAlpha(colors.onSurface, 0.38);
  painter.setPen(ink);
  const QFont label = textFont(TextRole::labelLarge);
  painter.setFont(label);
  const QRect textBox = rect().adjusted(kTextInset, 0, -kArrowBox, 0);
  painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(label).elidedText(currentText(), Qt::ElideRight, textBox.width()));
  painter.setPen(enabled ? colors.onSurfaceVariant : ink);
  painter.setFont(iconFont(22));
  painter.drawText(QRect(width() - kArrowBox - 4, 0, kArrowBox, height()), Qt::AlignCenter,
                   iconText(kArrowDropDown));
}

void CaptureModeDropDown::_choose(int index) {
  // The combo box has already moved to the chosen item, so this puts it back on the owner's mode
  // before the owner hears of the choice.
  _showMode();
  if (index < 0 || index >= static_cast<int>(std::size(kModes)) || !_onChanged) return;
  // Calls a copy, since the callback may set a new one and so destroy the function that is still
  // running.
  const auto onChanged = _onChanged;
  onChanged(kModes[index]);
}

void CaptureModeDropDown::_showMode() {
  setCurrentIndex(_mode == WindowsCaptureMode::systemProxy ? 0 : 1);
  setAccessibleName(currentText());
}

}  // namespace ferrowyn::ui
