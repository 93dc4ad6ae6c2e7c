#pragma once

#include <QLabel>

class QTextLayout;

namespace ferrowyn::ui {

// A word-wrapped label for plain text from outside (a device name, a sentence that quotes one):
// it wraps at word boundaries and breaks a word anywhere where the word alone is wider than its
// room, so a long host name never runs past its edge. Its size hint is the text on one line, so a
// row that has the room shows it on one line; its minimum is its widest character. Nothing is
// inserted into the text: text(), what is copied and what assistive technology reads stay the
// text as set.
class BreakingLabel : public QLabel {
  Q_OBJECT

 public:
  explicit BreakingLabel(const QString& text = QString(), QWidget* parent = nullptr);

  // Selection by mouse, copied with the copy shortcut; off by default.
  void setSelectable(bool selectable);
  QString selectedText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The room inside the frame and margin.
  QRect _room() const;
  // Lays the text out in lines at most `width` wide; returns the height of the lines.
  qreal _layOut(QTextLayout& layout, qreal width) const;
  // Where the text lies inside the room for its height, by the vertical alignment.
  qreal _top(qreal textHeight) const;
  int _positionAt(const QPoint& point) const;

  bool _selectable = false;
  int _anchor = 0;
  int _cursor = 0;
  // The text the selection belongs to: another text clears it.
  QString _selectedIn;
};

}  // namespace ferrowyn::ui
