#include <windows.h>

#include "native/platform/clock.h"

namespace ferrowyn {
namespace {

class Win32Clock final : public Clock {
 public:
  // The tick count goes on while the machine sleeps, as the time rules expect.
  uint64_t NowMs() override { return GetTickCount64(); }
  // Sleep ends on the scheduler's tick, which may come before the tick count has moved on as
  // far; the loop makes "after SleepMs(n), NowMs() has advanced by n" hold. Sleep takes 32 bits
  // and its largest value means "for ever", so long sleeps go in pieces.
  void SleepMs(uint64_t ms) override {
    const uint64_t until = NowMs() + ms;
    for (uint64_t now = NowMs(); now < until; now = NowMs()) {
      const uint64_t left = until - now;
      Sleep(left >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(left));
    }
  }
};

}  // namespace

Clock& SystemClock() {
  static Win32Clock clock;
  return clock;
}

}  // namespace ferrowyn
