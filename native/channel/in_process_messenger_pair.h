#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "native/channel/binary_messenger.h"

namespace ferrowyn {

// Runs a task later, on the thread that owns both ends (the runner posts onto its event loop).
// It may be called from any thread.
using TaskPoster = std::function<void(std::function<void()> task)>;

class InProcessPairState;

// Two connected messenger ends in one process: a message sent on one end is delivered, as a copy
// of its bytes, to the handler for that channel on the other end; delivery and each reply are
// separate posted tasks, never run inside Send. Tasks still posted when the pair is destroyed do
// nothing.
class InProcessMessengerPair {
 public:
  // Tasks wait in an internal queue until RunPending.
  InProcessMessengerPair();
  explicit InProcessMessengerPair(TaskPoster poster);
  ~InProcessMessengerPair();
  InProcessMessengerPair(const InProcessMessengerPair&) = delete;
  InProcessMessengerPair& operator=(const InProcessMessengerPair&) = delete;

  BinaryMessenger& platform_end();
  BinaryMessenger& app_end();

  // With the internal queue: runs queued tasks, and the tasks they queue, until none is left.
  // Returns how many ran (always 0 with an injected poster).
  size_t RunPending();

 private:
  std::shared_ptr<InProcessPairState> state_;
};

}  // namespace ferrowyn
