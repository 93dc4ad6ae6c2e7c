#pragma once

#include <QLayout>
#include <QList>

namespace ferrowyn::ui {

// Lays its items out in a row at their preferred sizes and starts a new line when the next one
// does not fit. Lines are as high as their tallest item; items are centred in their line.
class WrapLayout : public QLayout {
 public:
  WrapLayout(int spacing, int lineSpacing, QWidget* parent = nullptr);
  ~WrapLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(_items.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Places the items in the rectangle (only measures when `apply` is false); gives the height.
  int _arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> _items;
  int _spacing;
  int _lineSpacing;
};

}  // namespace ferrowyn::ui
