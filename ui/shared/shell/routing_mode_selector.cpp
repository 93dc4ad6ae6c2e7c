#include "ui/shared/shell/routing_mode_selector.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "ui/core/localization/translate.h"

namespace ferrowyn::ui {
namespace {

constexpr int kHeight = 36;
constexpr MihomoRoutingMode kModes[] = {MihomoRoutingMode::smart, MihomoRoutingMode::global};

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

}  // namespace

SelectorSegment::SelectorSegment(Side side, QWidget* parent) : QAbstractButton(parent), _side(side) {
  setCheckable(true);
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SelectorSegment::sizeHint() const {
  QFont label = font();
  label.setPixelSize(14);
  return {std::max(64, QFontMetrics(label).horizontalAdvance(text()) + 36), kHeight};
}

void SelectorSegment::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPalette& colors = palette();
  const bool enabled = isEnabled();
  const QColor accent = colors.color(QPalette::Highlight);
  const QColor outline = withAlpha(colors.color(QPalette::WindowText), enabled ? 0.32 : 0.16);

  // Each segment draws its half of the pill; the right one also draws the divider.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = box.height() / 2;
  QPainterPath shape;
  if (_side == Side::left) {
    shape.moveTo(box.right(), box.top());
    shape.lineTo(box.left() + radius, box.top());
    shape.arcTo(QRectF(box.left(), box.top(), 2 * radius, box.height()), 90, 180);
    shape.lineTo(box.right(), box.bottom());
  } else {
    shape.moveTo(box.left(), box.top());
    shape.lineTo(box.right() - radius, box.top());
    shape.arcTo(QRectF(box.right() - 2 * radius, box.top(), 2 * radius, box.height()), 90, -180);
    shape.lineTo(box.left(), box.bottom());
  }
  if (isChecked()) {
    QPainterPath filled = shape;
    filled.closeSubpath();
    painter.fillPath(filled, withAlpha(accent, enabled ? 0.18 : 0.08));
  } else if (enabled && (isDown() || underMouse())) {
    QPainterPath filled = shape;
    filled.closeSubpath();
    painter.fillPath(filled, withAlpha(colors.color(QPalette::WindowText), isDown() ? 0.1 : 0.05));
  }
  painter.setPen(QPen(outline, 1));
  painter.drawPath(shape);
  if (_side == Side::right) painter.drawLine(box.topLeft(), box.bottomLeft());
  if (hasFocus()) {
    painter.setPen(QPen(withAlpha(accent, 0.8), 1.5));
    painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), radius - 2, radius - 2);
  }

  QFont label = font();
  label.setPixelSize(14);
  label.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
  painter.setFont(label);
  QColor ink = isChecked() ? accent.darker(140) : colors.color(QPalette::WindowText);
  if (!enabled) ink = withAlpha(colors.color(QPalette::WindowText), 0.45);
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
    connect(_segments[i], &QAbstractButton::clicked, this, [this, i] { _choose(kModes[i]); });
  }
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  retranslate();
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
  const auto onChanged = _onChanged;
  onChanged(mode);
}

void RoutingModeSelector::_showMode() {
  for (size_t i = 0; i < _segments.size(); ++i) _segments[i]->setChecked(kModes[i] == _mode);
}

}  // namespace ferrowyn::ui
