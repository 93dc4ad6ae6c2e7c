#pragma once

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

 protected:
  bool event(QEvent* event) override;

 private:
  Deliver deliver_;
};

}  // namespace ferrowyn
