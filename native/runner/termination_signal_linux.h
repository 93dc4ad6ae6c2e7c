#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace ferrowyn {

// Turns SIGTERM into a callback on the GUI thread (a byte through a pipe from the signal
// handler). One at a time per process; the previous disposition comes back when it goes.
class TerminationSignal : public QObject {
 public:
  explicit TerminationSignal(std::function<void()> on_signal);
  ~TerminationSignal() override;

  bool active() const { return notifier_ != nullptr; }

 private:
  std::function<void()> on_signal_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace ferrowyn
