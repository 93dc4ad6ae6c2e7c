#include "native/runner/shell_window.h"

#include <QEvent>

namespace ferrowyn {

ShellWindow::ShellWindow(Deliver deliver) : deliver_(std::move(deliver)) {}

bool ShellWindow::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Close:
      // Closing is the handler's decision (hide to the tray or destroy).
      event->ignore();
      deliver_(WindowMessage::Of(WindowMessageType::kClose));
      return true;
    case QEvent::Resize: {
      const bool handled = QWidget::event(event);
      // A window manager keeps the window at its minimum size; on a bare X server nothing
      // does, so the window grows back to it itself.
      if (!isMinimized() && size().expandedTo(minimumSize()) != size()) {
        QMetaObject::invokeMethod(this, [this] { resize(size().expandedTo(minimumSize())); },
                                  Qt::QueuedConnection);
      }
      deliver_(WindowMessage::Of(WindowMessageType::kSize));
      return handled;
    }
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
