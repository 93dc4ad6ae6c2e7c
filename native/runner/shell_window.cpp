/*
 * Turns Qt's window events into messages for the shell and keeps the window's minimum size within
 * its current screen. event() is the entry point: show, move and screen changes refit the minimum,
 * while close, resize, activation, font and theme changes go out through deliver_. FollowScreen
 * moves the geometry subscription to the current screen, then refits.
 */
#include "native/runner/shell_window.h"

#include <QEvent>
#include <QScreen>

namespace ferrowyn {

QSize MinimumWithinRoom(QSize wanted, QSize room) {
  // Wanted 800x600 in a room of 700x200 gives a floor of 480x240 and a result of 700x240: the
  // width follows the room, the height stops at the floor.
  const QSize floor = kMinimumSizeFloor.boundedTo(wanted).expandedTo(QSize(0, 0));
  return wanted.boundedTo(room).expandedTo(floor);
}

ShellWindow::ShellWindow(Deliver deliver) : deliver_(std::move(deliver)) {}

void ShellWindow::SetMinimumSizeWithinScreen(QSize minimum) {
  wanted_minimum_ = minimum;
  FollowScreen();
}

void ShellWindow::FollowScreen() {
  // Without this, a screen the window has left would go on triggering refits.
  disconnect(screen_area_changed_);
  if (QScreen* on = screen()) {
    screen_area_changed_ =
        connect(on, &QScreen::availableGeometryChanged, this, &ShellWindow::FitMinimumToScreen);
  }
  FitMinimumToScreen();
}

void ShellWindow::FitMinimumToScreen() {
  if (!wanted_minimum_.isValid()) return;
  QSize minimum = wanted_minimum_;
  if (const QScreen* on = screen()) {
    // Before a frame is known the two sizes can be equal, giving a zero frame; negative
    // differences are also clamped to zero.
    const QSize frame = (frameGeometry().size() - size()).expandedTo(QSize(0, 0));
    minimum = MinimumWithinRoom(wanted_minimum_, on->availableGeometry().size() - frame);
  }
  if (minimum != minimumSize()) setMinimumSize(minimum);
}

bool ShellWindow::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Close:
      // Closing is the handler's decision (hide to the tray or destroy).
      event->ignore();
      deliver_(WindowMessage::Of(WindowMessageType::kClose));
      return true;
    case QEvent::Resize: {
      // The widget handles its new size first, so the receiver of kSize sees it already applied.
      const bool handled = QWidget::event(event);
      deliver_(WindowMessage::Of(WindowMessageType::kSize));
      return handled;
    }
    case QEvent::ScreenChangeInternal:
      FollowScreen();
      break;
    case QEvent::Show:
    case QEvent::Move:
      // The frame a window manager adds is known once the window is shown and placed.
      FitMinimumToScreen();
      break;
    case QEvent::WindowActivate:
      deliver_(WindowMessage::Of(WindowMessageType::kActivate));
      break;
    case QEvent::ApplicationFontChange:
      deliver_(WindowMessage::Of(WindowMessageType::kFontChange));
      break;
    case QEvent::ThemeChange:
    case QEvent::ApplicationPaletteChange:
      deliver_(WindowMessage::Of(WindowMessageType::kThemeChange));
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

}  // namespace ferrowyn
