#pragma once

#include <QObject>
#include <functional>
#include <optional>

class QWidget;

namespace ferrowyn::ui {

// Pull-to-refresh for a desktop page: dragging the page down with the mouse by more than
// kPullDistance (on any part that does not take the mouse itself), or F5, asks for a refresh.
// One pull gives one refresh; the next needs a new press.
class PullToRefresh : public QObject {
  Q_OBJECT

 public:
  static constexpr int kPullDistance = 72;

  PullToRefresh(QWidget* page, std::function<void()> onRefresh);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> _onRefresh;
  std::optional<int> _pressY;
};

}  // namespace ferrowyn::ui
