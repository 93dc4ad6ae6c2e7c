#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "native/platform/pipe_client.h"

namespace ferrowyn::testing {

// Hands every open to another pipe client and shows its outcome to the test before the caller
// sees it, so a test can change the world between two attempts (make the next pipe instance,
// stop the service). min_wait_ms raises the wait passed on: a real server on a loaded machine
// may greet late, and that must not read as a busy pipe.
class WatchedPipeClient : public PipeClient {
 public:
  using Outcome = OsResult<std::unique_ptr<PipeConnection>>;
  using Watcher = std::function<void(const Outcome& outcome)>;

  WatchedPipeClient(PipeClient& inner, Watcher watcher, uint32_t min_wait_ms = 0)
      : inner_(inner), watcher_(std::move(watcher)), min_wait_ms_(min_wait_ms) {}

  Outcome Open(const std::string& name, uint32_t wait_ms) override {
    Outcome outcome = inner_.Open(name, std::max(wait_ms, min_wait_ms_));
    watcher_(outcome);
    return outcome;
  }

 private:
  PipeClient& inner_;
  Watcher watcher_;
  uint32_t min_wait_ms_;
};

}  // namespace ferrowyn::testing
