/*
 * Wraps layout items into lines like the words of a text. Measuring and placing share _arrange, so
 * heightForWidth reports the height that setGeometry then fills at the same width. The list owns
 * its items until takeAt hands one out, and hidden widgets, whose items report empty, take no
 * room.
 */
#include "ui/shared/shell/wrap_layout.h"

#include <QWidget>
#include <algorithm>

namespace ferrowyn::ui {

WrapLayout::WrapLayout(int spacing, int lineSpacing, QWidget* parent)
    : QLayout(parent), _spacing(spacing), _lineSpacing(lineSpacing) {}

WrapLayout::~WrapLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrapLayout::addItem(QLayoutItem* item) { _items.append(item); }

QLayoutItem* WrapLayout::itemAt(int index) const {
  return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem* WrapLayout::takeAt(int index) {
  return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

int WrapLayout::heightForWidth(int width) const {
  // A height of 0 is enough here, as _arrange reads only the left, top and width of the area.
  return _arrange(QRect(0, 0, width, 0), false);
}

QSize WrapLayout::sizeHint() const {
  // One line when there is room for it.
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : _items) {
    if (item->isEmpty()) continue;
    width += (width > 0 ? _spacing : 0) + item->sizeHint().width();
    height = std::max(height, item->sizeHint().height());
  }
  const QMargins margins = contentsMargins();
  return QSize(width, height) + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize WrapLayout::minimumSize() const {
  QSize size;
  // The largest single item decides, since in the narrowest case each stands on a line of its own.
  for (const QLayoutItem* item : _items)
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  const QMargins margins = contentsMargins();
  return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void WrapLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  _arrange(rect, true);
}

int WrapLayout::_arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  struct Line {
    QList<QLayoutItem*> items;
    int width = 0;
    int height = 0;
  };
  QList<Line> lines(1);
  for (QLayoutItem* item : _items) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    Line* line = &lines.last();
    // With an area 300 wide and a spacing of 16, items of 180 and 120 need 316, so the second
    // starts a new line. An item wider than the area goes on a line that is still empty, and is
    // cut to the area's width below.
    if (!line->items.isEmpty() && line->width + _spacing + hint.width() > area.width()) {
      lines.append(Line{});
      line = &lines.last();
    }
    line->width += (line->items.isEmpty() ? 0 : _spacing) + hint.width();
    line->height = std::max(line->height, hint.height());
    line->items.append(item);
  }
  int y = area.top();
  for (const Line& line : lines) {
    if (line.items.isEmpty()) continue;
    if (y > area.top()) y += _lineSpacing;
    int x = area.left();
    for (QLayoutItem* item : line.items) {
      const QSize hint = item->sizeHint();
      const int width = std::min(hint.width(), area.width());
      if (apply) item->setGeometry(QRect(x, y + (line.height - hint.height()) / 2, width, hint.height()));
      x += width + _spacing;
    }
    y += line.height;
  }
  const QMargins margins = contentsMargins();
  // Two lines of 40 with a line spacing of 8 and margins of 12 above and below give 88 + 24 = 112.
  return y - area.top() + margins.top() + margins.bottom();
}

}  // namespace ferrowyn::ui
