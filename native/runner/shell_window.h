#pragma once

#include <QMetaObject>
#include <QWidget>
#include <functional>

#include "native/embedding/window_message.h"

namespace ferrowyn {

// The smallest minimum the window keeps: every page still lays out at this size (scrolling
// down), and a screen that reports an empty work area, as one being unplugged may, does not
// leave the window without a minimum.
inline constexpr QSize kMinimumSizeFloor(480, 240);

// The minimum for a screen whose available area, less the window's frame, is `room`: the wanted
// minimum, cut down to the room but never below the floor (nor above what is wanted).
QSize MinimumWithinRoom(QSize wanted, QSize room);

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
  // changes, down to kMinimumSizeFloor. It is a hint: the window is laid out at whatever size it
  // really gets.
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
