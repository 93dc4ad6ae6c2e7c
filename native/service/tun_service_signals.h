#pragma once

#include <atomic>
#include <memory>

#include "native/platform/pipe_server.h"

namespace ferrowyn {

// The stop and suspend requests that the control handler raises for the service thread: two
// manual-reset flags, each of which also wakes the pipe server's wait for a client. Shared with
// the control handler, which may outlive the service main by a moment.
class TunServiceSignals {
 public:
  explicit TunServiceSignals(std::shared_ptr<PipeServer> pipe_server)
      : pipe_server_(std::move(pipe_server)) {}

  void RequestStop() {
    stop_.store(true);
    pipe_server_->Wake();
  }
  void RequestSuspend() {
    suspend_.store(true);
    pipe_server_->Wake();
  }
  void ClearSuspend() { suspend_.store(false); }

  bool stop_requested() const { return stop_.load(); }
  bool suspend_requested() const { return suspend_.load(); }

 private:
  std::shared_ptr<PipeServer> pipe_server_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> suspend_{false};
};

}  // namespace ferrowyn
