/*
 * Draws a two-segment pill for the routing modes and reports a choice without moving the selection
 * itself. A click on a segment reaches _choose, which first puts the checked states back to _mode
 * and then passes a differing mode to the owner's callback. The pill moves only when the owner
 * answers with setMode. Both segments share the order of kModes, and the whole selector is enabled
 * only while a callback is set.
 */
#include "ui/shared/shell/routing_mode_selector.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "ui/core/localization/translate.h"
#include "ui/shared/overlay/overlay_layer.h"
#include "ui/shared/theme/app_theme.h"
#include "ui/shared/theme/color_scheme.h"
#include "ui/shared/theme/type_scale.h"

namespace ferrowyn::ui {
namespace {

constexpr int kHeight = 36;
// The position here is the position in _segments, 0 left and 1 right. segment() and retranslate()
// spell out the same order by index, so a reordering has to change all three.
constexpr MihomoRoutingMode kModes[] = {MihomoRoutingMode::smart, MihomoRoutingMode::global};

}  // namespace

SelectorSegment::SelectorSegment(Side side, QWidget* parent) : QAbstractButton(parent), _side(side) {
  setCheckable(true);
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SelectorSegment::sizeHint() const {
  const QFont label = textFont(TextRole::labelLarge);
  // A label 50 wide gives 90; one 20 wide would give 60 and is raised to 72.
  return {std::max(72, QFontMetrics(label).horizontalAdvance(text()) + 40), kHeight};
}

void SelectorSegment::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& colors = appColors();
  const bool enabled = drawsEnabled(*this);
  const QColor outline = enabled ? colors.outline : withAlpha(colors.onSurface, 0.12);

  // Each segment draws its half of the pill; the right one also draws the divider.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // At kHeight 36 the inset box is 35 high, so the radius is 17.5 and the end is a true half
  // circle.
  const double radius = box.height() / 2;
  QPainterPath shape;
  if (_side == Side::left) {
    shape.moveTo(box.right(), box.top());
    shape.lineTo(box.left() + radius, box.top());
    // Qt counts angles counter-clockwise from three o'clock: start at the top (90) and sweep +180
    // through the left to the bottom. The right segment sweeps -180 to pass through the right
    // instead.
    shape.arcTo(QRectF(box.left(), box.top(), 2 * radius, box.height()), 90, 180);
    shape.lineTo(box.right(), box.bottom());
  } else {
    shape.moveTo(box.left(), box.top());
    shape.lineTo(box.right() - radius, box.top());
    shape.arcTo(QRectF(box.right() - 2 * radius, box.top(), 2 * radius, box.height()), 90, -180);
    shape.lineTo(box.left(), box.bottom());
  }
  if (isChecked()) {
    // The outline stays open on its inner edge so that the two halves do not both stroke the
    // divider; only this copy for the fill is closed.
    QPainterPath filled = shape;
    filled.closeSubpath();
    painter.fillPath(filled, enabled ? colors.secondaryContainer : withAlpha(colors.onSurface, 0.12));
  } else if (enabled && (isDown() || underMouse())) {
    QPainterPath filled = shape;
    filled.closeSubpath();
    painter.fillPath(filled, withAlpha(colors.onSurface, isDown() ? 0.1 : 0.06));
  }
  painter.setPen(QPen(outline, 1));
  painter.drawPath(shape);
  if (_side == Side::right) painter.drawLine(box.topLeft(), box.bottomLeft());
  // A ring only when the focus came from the keyboard, as the platform style draws it.
  if (hasKeyboardFocus(*this)) {
    painter.setPen(QPen(colors.primary, 1.5));
    // The radius shrinks by the same 2 as the box, which keeps the ring parallel to the pill's
    // end.
    painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), radius - 2, radius - 2);
  }

  QFont label = textFont(TextRole::labelLarge);
  if (isChecked()) label.setWeight(QFont::DemiBold);
  painter.setFont(label);
  QColor ink = isChecked() ? colors.onSecondaryContainer : colors.onSurface;
  if (!enabled) ink = withAlpha(colors.onSurface, 0.38);
  painter.setPen(ink);
  painter.drawText(rect(), Qt::AlignCenter, text());
}

RoutingModeSelector::RoutingModeSelector(QWidget* parent)
    : QWidget(parent),
      _segments{new SelectorSegment(SelectorSegment::Side::left, this),
                new SelectorSegment(SelectorSegment::Side::right, this)} {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (size_t i = 0; i < _segments.size(); ++i) {
    row->addWidget(_segments[i]);
    // i is captured by value, so each segment keeps its own mode. setChecked does not emit
    // clicked, so _showMode can run inside this handler without calling it again.
    connect(_segments[i], &QAbstractButton::clicked, this, [this, i] { _choose(kModes[i]); });
  }
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  retranslate();
  // No callback is set yet; setOnChanged enables the selector, and disables it again when given an
  // empty function.
  setEnabled(false);
  _showMode();
}

SelectorSegment* RoutingModeSelector::segment(MihomoRoutingMode mode) const {
  return _segments[mode == MihomoRoutingMode::smart ? 0 : 1];
}

void RoutingModeSelector::setMode(MihomoRoutingMode mode) {
  _mode = mode;
  _showMode();
}

void RoutingModeSelector::setOnChanged(std::function<void(MihomoRoutingMode)> onChanged) {
  _onChanged = std::move(onChanged);
  setEnabled(static_cast<bool>(_onChanged));
}

void RoutingModeSelector::retranslate() {
  const QString smart = i18n::tr(QStringLiteral("智能"));
  const QString global = i18n::tr(QStringLiteral("全局"));
  _segments[0]->setText(smart);
  _segments[1]->setText(global);
  _segments[0]->setAccessibleName(smart);
  _segments[1]->setAccessibleName(global);
  updateGeometry();
}

void RoutingModeSelector::_choose(MihomoRoutingMode mode) {
  // A click toggles the segment; what shows stays the owner's mode until it hands a new one.
  _showMode();
  if (!_onChanged || mode == _mode) return;
  // Calls a copy, because the callback may call setOnChanged and replace the member while it is
  // still running.
  const auto onChanged = _onChanged;
  onChanged(mode);
}

void RoutingModeSelector::_showMode() {
  // The segments are in no exclusive group, so both states are written each time.
  for (size_t i = 0; i < _segments.size(); ++i) _segments[i]->setChecked(kModes[i] == _mode);
}

}  // namespace ferrowyn::ui
