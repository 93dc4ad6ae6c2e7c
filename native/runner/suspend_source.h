#pragma once

#include <functional>
#include <memory>

#include "native/embedding/window_message.h"

namespace ferrowyn {

// Tells the shell that the machine is about to sleep or has woken up. The handler runs on the
// GUI thread; the machine does not sleep before it has returned (a source holds the system's
// delay lock until then).
class SuspendSource {
 public:
  using Handler = std::function<void(PowerEvent event)>;
  virtual ~SuspendSource() = default;
  virtual void SetHandler(Handler handler) = 0;
};

// A source that announces only what it is told to: for tests, and for desktops where the
// system's sleep notices are not reachable.
class ManualSuspendSource final : public SuspendSource {
 public:
  void SetHandler(Handler handler) override { handler_ = std::move(handler); }
  void Announce(PowerEvent event) {
    if (handler_) handler_(event);
  }

 private:
  Handler handler_;
};

// The system's sleep notices (Linux: logind's, on the system bus); nullptr where the system
// offers none to this program. Needs the QApplication; GUI thread only.
std::unique_ptr<SuspendSource> CreateSystemSuspendSource();

}  // namespace ferrowyn
