#pragma once

#include <QWidget>
#include <functional>

#include "ui/shared/widgets/eliding_label.h"

class QToolButton;

namespace ferrowyn::ui {

// The inner pages' back button on its own, for a page whose title bar is not an InkTopBar: the
// rounded back arrow in a 48 box, styled as an icon button. The caller names and connects it.
QToolButton* inkBackButton(QWidget* parent = nullptr);

// The inner pages' title bar, 56 high: a back button (disabled without a back action), the
// title centred in the remaining width (cut with an ellipsis where that is too narrow), and a
// 48-wide box on the right that keeps it centred and can hold one action icon button.
class InkTopBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 56;

  explicit InkTopBar(const QString& title, std::function<void()> onBack = {},
                     QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setOnBack(std::function<void()> onBack);
  QToolButton* backButton() const { return _back; }
  ElidingLabel* titleLabel() const { return _title; }
  // Puts an icon button in the right-hand box; the caller names it and connects it.
  QToolButton* addAction(char32_t icon);

 private:
  void _nameBackButton();

  QToolButton* _back;
  ElidingLabel* _title;
  QWidget* _trailing;
  std::function<void()> _onBack;
};

}  // namespace ferrowyn::ui
