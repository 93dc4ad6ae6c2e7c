#include "native/embedding/ui_view.h"

#include <QImage>
#include <QMetaObject>

namespace ferrowyn {

UiView::UiView(QWidget* root) : root_(root) {}

UiView::~UiView() { delete root_.data(); }

void UiView::ForceRedraw() {
  if (!root_) return;
  if (root_->isVisible()) {
    root_->update();
    return;
  }
  // A hidden widget gets no paint events. Rendering one pixel of it polishes and lays out the
  // whole window and paints the root, which is the frame. An image of the whole window would
  // be thrown away, and only its fresh memory costs a start several milliseconds.
  QPointer<QWidget> root = root_;
  QMetaObject::invokeMethod(
      root.data(),
      [root] {
        if (!root || root->isVisible()) return;
        QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
        root->render(&pixel, QPoint(), QRegion(0, 0, 1, 1));
      },
      Qt::QueuedConnection);
}

std::optional<WindowMessageResult> UiView::HandleTopLevelWindowMessage(
    const WindowMessage& message) {
  if (!hook_) return std::nullopt;
  return hook_(message);
}

}  // namespace ferrowyn
