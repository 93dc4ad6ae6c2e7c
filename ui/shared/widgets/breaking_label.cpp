/*
 * Shows plain text that may break inside a word when a line is too narrow, and lets the user
 * select and copy it. _layOut() is the one place where lines are formed: size hints, painting and
 * hit testing all call it, so they agree as long as they pass the same width. A selection is a
 * pair of text positions, _anchor and _cursor, plus the text they were made in. The mouse and key
 * handlers set these, and paintEvent() and selectedText() read them.
 */
#include "ui/shared/widgets/breaking_label.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>

namespace ferrowyn::ui {
namespace {

// Wide enough for any one line a label shows.
constexpr qreal kUnbounded = 1e6;

}  // namespace

BreakingLabel::BreakingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  // Reported as word-wrapped, so layouts and fit checks ask for the height at each width.
  setWordWrap(true);
}

// Focus by click is needed for the copy and select-all keys to reach keyPressEvent(). Switching in
// either direction drops the current selection.
void BreakingLabel::setSelectable(bool selectable) {
  _selectable = selectable;
  setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
  if (selectable) {
    setCursor(Qt::IBeamCursor);
  } else {
    unsetCursor();
  }
  _anchor = _cursor = 0;
  update();
}

QString BreakingLabel::selectedText() const {
  // Positions mean nothing in another text, so after a text change the old selection reads as
  // empty rather than marking unrelated characters.
  if (_selectedIn != text()) return QString();
  // The cursor may lie before the anchor: dragging from 7 back to 3 gives four characters from
  // position 3.
  return text().mid(std::min(_anchor, _cursor), std::abs(_cursor - _anchor));
}

QRect BreakingLabel::_room() const {
  const int m = margin();
  return contentsRect().adjusted(m, m, -m, -m);
}

// Forms the lines in the caller's layout and returns their total height. Positions in the layout
// equal positions in text(), which selection and hit testing rely on.
qreal BreakingLabel::_layOut(QTextLayout& layout, qreal width) const {
  // A line feed ends a line as it does in a plain label; the replacement keeps every position.
  QString shown = text();
  shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
  layout.setText(shown);
  layout.setFont(font());
  // Resolves leading and trailing for the layout direction. Only the horizontal part is kept;
  // _top() deals with the vertical one.
  QTextOption option(QStyle::visualAlignment(layoutDirection(), alignment()) &
                     Qt::AlignHorizontal_Mask);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  const qreal leading = std::max<qreal>(0, QFontMetricsF(font()).leading());
  qreal y = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    // Leading goes between lines, not before the first: three lines of 20 with a leading of 2 make
    // 64.
    if (y > 0) y += leading;
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  return y;
}

QSize BreakingLabel::sizeHint() const {
  QTextLayout layout;
  // At this width only line feeds end a line, so the hint is the size of the unwrapped text.
  const qreal height = _layOut(layout, kUnbounded);
  qreal width = 0;
  for (int i = 0; i < layout.lineCount(); ++i)
    width = std::max(width, layout.lineAt(i).naturalTextWidth());
  const int m = margin();
  // Rounded up: given its hint the label keeps each line whole.
  return QSize(qCeil(width), std::max(qCeil(height), fontMetrics().height()))
      .grownBy(contentsMargins() + QMargins(m, m, m, m));
}

// The narrowest useful width is that of the widest single character, since a line can break
// anywhere. Characters are taken as grapheme clusters, so a surrogate pair or a letter with its
// combining marks is measured as one.
QSize BreakingLabel::minimumSizeHint() const {
  const QString shown = text();
  const QFontMetricsF metrics(font());
  qreal widest = 0;
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, shown);
  qsizetype start = 0;
  // toNextBoundary() returns -1 past the end, which also ends the loop at once for empty text.
  for (qsizetype end = characters.toNextBoundary(); end > 0; end = characters.toNextBoundary()) {
    widest = std::max(widest, metrics.horizontalAdvance(shown.mid(start, end - start)));
    start = end;
  }
  const int m = margin();
  return QSize(qCeil(widest), fontMetrics().height())
      .grownBy(contentsMargins() + QMargins(m, m, m, m));
}

int BreakingLabel::heightForWidth(int width) const {
  const QMargins frame = contentsMargins();
  const int m = margin();
  // Takes off the same borders as _room(): a width of 100 with side margins of 8 and a margin of 2
  // leaves 80.
  const int inner = width - frame.left() - frame.right() - 2 * m;
  QTextLayout layout;
  const qreal height = _layOut(layout, std::max(inner, 1));
  // Even empty text keeps the height of one line.
  return std::max(qCeil(height), fontMetrics().height()) + frame.top() + frame.bottom() + 2 * m;
}

qreal BreakingLabel::_top(qreal textHeight) const {
  const QRect room = _room();
  const Qt::Alignment vertical = alignment() & Qt::AlignVertical_Mask;
  if (vertical & Qt::AlignTop) return room.top();
  // QRect::bottom() is the last row inside, hence the 1: in a room of rows 0 to 9, text 4 high
  // starts at 6.
  if (vertical & Qt::AlignBottom) return room.bottom() + 1 - textHeight;
  // Also used when no vertical flag is set. Text taller than the room starts at its top, so the
  // first lines stay visible.
  return room.top() + std::max<qreal>(0, (room.height() - textHeight) / 2);
}

// Draws everything itself; calling QLabel's version as well would paint the text a second time
// with its own line breaks.
void BreakingLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  const QRect room = _room();
  QTextLayout layout;
  const qreal height = _layOut(layout, room.width());
  QList<QTextLayout::FormatRange> selections;
  const QString selected = selectedText();
  if (!selected.isEmpty()) {
    QTextLayout::FormatRange range;
    range.start = std::min(_anchor, _cursor);
    range.length = int(selected.size());
    range.format.setBackground(palette().brush(QPalette::Highlight));
    range.format.setForeground(palette().brush(QPalette::HighlightedText));
    selections << range;
  }
  painter.setPen(palette().color(foregroundRole()));
  layout.draw(&painter, QPointF(room.left(), _top(height)), selections);
}

// Lays the text out again at the painted width, so the answer matches what is on screen.
int BreakingLabel::_positionAt(const QPoint& point) const {
  const QRect room = _room();
  QTextLayout layout;
  const qreal top = _top(_layOut(layout, room.width()));
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    // A point above the text falls to the first line and one below it to the last. The gap between
    // two lines counts as part of the lower one.
    if (point.y() < top + line.y() + line.height() || i == layout.lineCount() - 1) {
      return line.xToCursor(point.x() - room.left());
    }
  }
  return 0;
}

void BreakingLabel::mousePressEvent(QMouseEvent* event) {
  if (!_selectable || event->button() != Qt::LeftButton) return QLabel::mousePressEvent(event);
  // Both ends meet at the click, so a plain click clears the earlier selection.
  _anchor = _cursor = _positionAt(event->position().toPoint());
  _selectedIn = text();
  update();
}

void BreakingLabel::mouseMoveEvent(QMouseEvent* event) {
  // A move event reports no single button, so the held ones are tested through buttons().
  if (!_selectable || !(event->buttons() & Qt::LeftButton)) return QLabel::mouseMoveEvent(event);
  // Only the cursor end moves. _selectedIn is left alone, so if the text changes during a drag the
  // selection stays empty until the next press.
  _cursor = _positionAt(event->position().toPoint());
  update();
}

void BreakingLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (!_selectable || event->button() != Qt::LeftButton) return QLabel::mouseReleaseEvent(event);
  // Some platforms, such as X11, have a second clipboard that takes text as soon as it is
  // selected. An empty selection is not written, so a plain click leaves its content alone.
  if (QClipboard* clipboard = QApplication::clipboard();
      clipboard && clipboard->supportsSelection()) {
    if (const QString selected = selectedText(); !selected.isEmpty()) {
      clipboard->setText(selected, QClipboard::Selection);
    }
  }
}

// A double click selects the word under the pointer.
void BreakingLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!_selectable || event->button() != Qt::LeftButton)
    return QLabel::mouseDoubleClickEvent(event);
  const int at = _positionAt(event->position().toPoint());
  QTextBoundaryFinder words(QTextBoundaryFinder::Word, text());
  words.setPosition(at);
  // With the pointer at 8 in "hello world" this finds 6 and the search below finds 11, selecting
  // "world". A position already on a boundary is itself the start.
  const qsizetype start = words.isAtBoundary() ? at : words.toPreviousBoundary();
  // The search backwards moved the finder, so it is set again before looking forwards.
  words.setPosition(at);
  const qsizetype end = words.toNextBoundary();
  _anchor = int(std::max<qsizetype>(start, 0));
  // No boundary after the position means the selection runs to the end of the text.
  _cursor = int(end < 0 ? text().size() : end);
  _selectedIn = text();
  update();
}

void BreakingLabel::keyPressEvent(QKeyEvent* event) {
  if (_selectable && event->matches(QKeySequence::Copy)) {
    if (const QString selected = selectedText(); !selected.isEmpty()) {
      QApplication::clipboard()->setText(selected);
    }
    // The copy key is consumed even with nothing selected, and the clipboard then keeps what it
    // had.
    return;
  }
  if (_selectable && event->matches(QKeySequence::SelectAll)) {
    _anchor = 0;
    _cursor = int(text().size());
    // Without recording the text here, selectedText() could take the new range for a stale one.
    _selectedIn = text();
    update();
    return;
  }
  QLabel::keyPressEvent(event);
}

}  // namespace ferrowyn::ui
