#pragma once

#include <QLabel>

namespace ferrowyn::ui {

// A one-line label that a layout may make narrower than its text: the text is then cut with an
// ellipsis at the width it has. Its accessible name is always the whole text.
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
  void _elide();

  QString _fullText;
};

}  // namespace ferrowyn::ui
