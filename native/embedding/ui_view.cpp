#include "native/embedding/ui_view.h"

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
  // A hidden widget gets no paint events; draw it into an image instead.
  QPointer<QWidget> root = root_;
  QMetaObject::invokeMethod(
      root.data(),
      [root] {
        if (root && !root->isVisible()) root->grab();
      },
      Qt::QueuedConnection);
}

std::optional<WindowMessageResult> UiView::HandleTopLevelWindowMessage(
    const WindowMessage& message) {
  if (!hook_) return std::nullopt;
  return hook_(message);
}

}  // namespace ferrowyn
