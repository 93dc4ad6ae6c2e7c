#pragma once

#include <QLabel>

namespace ferrowyn::ui {

// A one-line label that a layout may make narrower than its text: the text is then cut with an
// ellipsis at the width it has (nothing shows where not even the ellipsis fits). Given its size
// hint it shows the whole text, at any font, weight and letter spacing. Its accessible name is
// always the whole text.
class ElidingLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidingLabel(QWidget* parent = nullptr);

  void setFullText(const QString& text);
  QString fullText() const { return _fullText; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void _measure();
  void _elide();
  QString _cutTo(int room) const;

  QString _fullText;
  qreal _fullTextWidth = 0;
  int _lineHeight = 0;
};

}  // namespace ferrowyn::ui
