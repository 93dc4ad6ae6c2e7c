#pragma once

#include <QMetaObject>
#include <QWidget>
#include <functional>

#include "native/embedding/window_message.h"

namespace ferrowyn {

// The Qt widget behind the runner's top-level window. It never closes itself: a close request
// and the other window events become messages for the shell, which decides.
class ShellWindow final : public QWidget {
 public:
  using Deliver = std::function<void(const WindowMessage& message)>;
  explicit ShellWindow(Deliver deliver);
  // From now on events reach nobody (the window is on its way out).
  void Detach() {
    deliver_ = [](const WindowMessage&) {};
  }
  // The smallest size the window asks the window manager for, kept inside the available area of
  // the screen it is on (less its frame), also when it moves to another screen or that area
  // changes. It is a hint: the window is laid out at whatever size it really gets.
  void SetMinimumSizeWithinScreen(QSize minimum);

 protected:
  bool event(QEvent* event) override;

 private:
  void FollowScreen();
  void FitMinimumToScreen();

  Deliver deliver_;
  QSize wanted_minimum_;
  QMetaObject::Connection screen_area_changed_;
};

}  // namespace ferrowyn
