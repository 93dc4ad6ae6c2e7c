#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "native/embedding/window_message.h"

namespace ferrowyn {

// The UI application's view: its root widget, which the runner makes the child content of its
// window, a forced redraw, and a hook that sees the top-level window's messages before the
// runner's own handling. Owns the root widget. GUI thread only.
class UiView {
 public:
  using WindowMessageHook = std::function<std::optional<WindowMessageResult>(const WindowMessage&)>;

  explicit UiView(QWidget* root);
  ~UiView();
  UiView(const UiView&) = delete;
  UiView& operator=(const UiView&) = delete;

  // The child content for the runner's window.
  QWidget* native_window() const { return root_.data(); }

  // Schedules a frame even while the window is still hidden (then the window is laid out and
  // one pixel of it drawn off screen), so that a next-frame callback set just before is sure to
  // run.
  void ForceRedraw();

  void SetWindowMessageHook(WindowMessageHook hook) { hook_ = std::move(hook); }
  // The hook's answer, or nothing when there is no hook or it let the message pass.
  std::optional<WindowMessageResult> HandleTopLevelWindowMessage(const WindowMessage& message);

 private:
  QPointer<QWidget> root_;
  WindowMessageHook hook_;
};

}  // namespace ferrowyn
