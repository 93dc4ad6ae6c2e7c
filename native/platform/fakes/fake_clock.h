#pragma once

#include <cstdint>
#include <mutex>

#include "native/platform/clock.h"

namespace ferrowyn {

// A clock that moves only when told to. SleepMs returns at once and advances the time by the
// requested amount, so code that waits in a loop runs through its time-outs instantly.
// Thread-safe.
class FakeClock : public Clock {
 public:
  explicit FakeClock(uint64_t start_ms = 0) : now_ms_(start_ms) {}

  uint64_t NowMs() override;
  void SleepMs(uint64_t ms) override;

  void SetNowMs(uint64_t ms);
  void AdvanceMs(uint64_t ms);
  // How often SleepMs was called and how many milliseconds it slept in total.
  uint64_t SleepCalls();
  uint64_t SleptMs();

 private:
  std::mutex mutex_;
  uint64_t now_ms_;
  uint64_t sleep_calls_ = 0;
  uint64_t slept_ms_ = 0;
};

}  // namespace ferrowyn
