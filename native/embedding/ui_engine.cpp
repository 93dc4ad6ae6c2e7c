/*
 * Carries messages between the application and the runner as tasks on the Qt event loop, and turns
 * paints of the root widget into a one-shot frame callback. AttachRootWidget makes the engine an
 * event filter on the root, and eventFilter then releases the callback armed by
 * SetNextFrameCallback. ReloadSystemFonts works on the same root and does nothing without one.
 */
#include "native/embedding/ui_engine.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <utility>

namespace ferrowyn {

UiEngine::UiEngine() {
  // Queued onto this object: tasks still waiting when the engine goes are dropped by Qt.
  QPointer<UiEngine> self(this);
  pair_ = std::make_unique<InProcessMessengerPair>([self](std::function<void()> task) {
    if (!self) return;
    QMetaObject::invokeMethod(self.data(), std::move(task), Qt::QueuedConnection);
  });
  // The registry keeps a reference into the pair, so the pair is made first.
  plugins_ = std::make_unique<UiPluginRegistry>(pair_->platform_end());
}

UiEngine::~UiEngine() {
  if (root_) root_->removeEventFilter(this);
}

void UiEngine::AttachRootWidget(QWidget* root) {
  if (root_) root_->removeEventFilter(this);
  root_ = root;
  if (root_) root_->installEventFilter(this);
}

void UiEngine::SetNextFrameCallback(std::function<void()> callback) {
  next_frame_callback_ = std::move(callback);
}

bool UiEngine::eventFilter(QObject* watched, QEvent* event) {
  // Emptying the slot here keeps a second paint from queuing the callback again.
  if (watched == root_ && event->type() == QEvent::Paint && next_frame_callback_) {
    // Run once the paint has finished, not inside it.
    QMetaObject::invokeMethod(this, std::exchange(next_frame_callback_, {}), Qt::QueuedConnection);
  }
  return QObject::eventFilter(watched, event);
}

void UiEngine::ReloadSystemFonts() {
  if (!root_) return;
  QList<QWidget*> widgets = root_->findChildren<QWidget*>();
  // findChildren leaves out the root itself.
  widgets.prepend(root_.data());
  for (QWidget* widget : widgets) {
    QEvent changed(QEvent::ApplicationFontChange);
    QCoreApplication::sendEvent(widget, &changed);
  }
  root_->update();
}

}  // namespace ferrowyn
