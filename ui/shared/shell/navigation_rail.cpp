/*
 * Paints and runs a vertical list of navigation entries, of which the one at the selected index is
 * highlighted. An item reports that it was chosen, and the rail then restores the old highlight
 * and passes the index to its owner. The highlight moves only through setSelectedIndex, so an
 * owner that accepts a choice has to call it.
 */
#include "ui/shared/shell/navigation_rail.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/shared/theme/color_scheme.h"
#include "ui/shared/theme/icons.h"
#include "ui/shared/theme/type_scale.h"

namespace ferrowyn::ui {
namespace {

constexpr int kItemHeight = 52;
constexpr int kIndicatorInset = 12;
constexpr int kIconSize = 22;

}  // namespace

NavigationRailItem::NavigationRailItem(char32_t icon, QWidget* parent)
    : QAbstractButton(parent), _icon(icon) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, &NavigationRailItem::chosen);
  // Assistive technology toggles a checkable button instead of clicking it.
  connect(this, &QAbstractButton::toggled, this, [this] {
    // The flag tells a toggle by the user or by assistive technology from one made by setSelected.
    if (!_settingSelection) emit chosen();
  });
}

void NavigationRailItem::setSelected(bool selected) {
  // Without the flag, a changed check mark would emit chosen, and the rail's _choose would run
  // again from inside its own _showSelection.
  _settingSelection = true;
  if (isChecked() != selected) setChecked(selected);
  _settingSelection = false;
  update();
}

QSize NavigationRailItem::sizeHint() const {
  // Measured in the weight of the selected state, so that an item does not ask for another width
  // when the selection moves.
  const QFont label = textFont(15, QFont::DemiBold);
  const int textWidth = QFontMetrics(label).horizontalAdvance(text());
  // For a text of 60 this gives 24 + 16 + 22 + 14 + 60 + 16 = 152 wide.
  return {kIndicatorInset * 2 + 16 + kIconSize + 14 + textWidth + 16, kItemHeight};
}

void NavigationRailItem::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void NavigationRailItem::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void NavigationRailItem::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& colors = appColors();
  const QRectF pill = QRectF(rect()).adjusted(kIndicatorInset, 4, -kIndicatorInset, -4);
  const double radius = pill.height() / 2;
  painter.setPen(Qt::NoPen);
  if (isChecked()) {
    painter.setBrush(colors.secondaryContainer);
    painter.drawRoundedRect(pill, radius, radius);
  }
  // Drawn translucent over the selected fill, so a selected item still shows hover and press.
  if (_hovered || isDown()) {
    painter.setBrush(withAlpha(colors.onSurface, isDown() ? 0.1 : 0.06));
    painter.drawRoundedRect(pill, radius, radius);
  }
  // A ring only when the focus came from the keyboard, as the platform style draws it.
  if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colors.primary, 1.5));
    painter.drawRoundedRect(pill.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
  }

  painter.setPen(isChecked() ? colors.onSecondaryContainer : colors.onSurfaceVariant);
  const QRectF iconBox(pill.left() + 16, pill.top(), kIconSize, pill.height());
  painter.setFont(iconFont(kIconSize));
  painter.drawText(iconBox, Qt::AlignCenter, iconText(_icon));

  const QFont label = textFont(15, isChecked() ? QFont::DemiBold : QFont::Normal);
  painter.setFont(label);
  // The 30 is the gap of 14 after the icon plus 16 kept free on the right. In an item 200 wide the
  // pill ends at 188 and the icon at 50, so the text runs from 64 to 172.
  const QRectF textBox(iconBox.right() + 14, pill.top(), pill.right() - iconBox.right() - 30,
                       pill.height());
  painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(label).elidedText(text(), Qt::ElideRight,
                                                  static_cast<int>(textBox.width())));
}

NavigationRail::NavigationRail(QList<char32_t> icons, QWidget* parent) : QWidget(parent) {
  setMinimumWidth(kMinimumWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  for (int i = 0; i < icons.size(); ++i) {
    auto* item = new NavigationRailItem(icons[i], this);
    // The index is captured by value, so each item keeps its own position.
    connect(item, &NavigationRailItem::chosen, this, [this, i] { _choose(i); });
    column->addWidget(item);
    _items.append(item);
  }
  _showSelection();
}

void NavigationRail::setLabels(const QStringList& labels) {
  // With too few labels the remaining items keep their text, and surplus labels are ignored.
  for (int i = 0; i < _items.size() && i < labels.size(); ++i) {
    _items[i]->setText(labels[i]);
    _items[i]->setAccessibleName(labels[i]);
  }
  updateGeometry();
}

void NavigationRail::setSelectedIndex(int index) {
  // An index that matches no item, such as -1, leaves every item without a highlight.
  _selectedIndex = index;
  _showSelection();
}

// Choosing an item has already flipped its check mark, so the selection is applied again before
// the owner is told.
void NavigationRail::_choose(int index) {
  // The highlight follows selectedIndex only; the owner decides whether a choice moves it.
  _showSelection();
  if (!_onNavigate) return;
  // The copy keeps the function alive if the owner replaces the callback or destroys the rail
  // while it runs.
  const auto onNavigate = _onNavigate;
  onNavigate(index);
}

void NavigationRail::_showSelection() {
  for (int i = 0; i < _items.size(); ++i) _items[i]->setSelected(i == _selectedIndex);
}

}  // namespace ferrowyn::ui
