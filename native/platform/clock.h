#pragma once

#include <cstdint>

namespace ferrowyn {

// Milliseconds since an arbitrary start that never goes back, and sleeping. Injectable so that
// rules such as "at most every 2 s" or "every 30 s" are tested without waiting.
// Thread-safe.
class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic milliseconds (the tick count). Counts while the machine sleeps.
  virtual uint64_t NowMs() = 0;
  virtual void SleepMs(uint64_t ms) = 0;
};

// The machine's clock (CLOCK_BOOTTIME on Linux). One shared instance.
Clock& SystemClock();

}  // namespace ferrowyn
