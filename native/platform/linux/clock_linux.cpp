#include <cerrno>
#include <ctime>

#include "native/platform/clock.h"

namespace ferrowyn {
namespace {

// CLOCK_BOOTTIME keeps counting while the machine sleeps, as the Windows tick count does.
class BootTimeClock : public Clock {
 public:
  uint64_t NowMs() override {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u +
           static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  }

  void SleepMs(uint64_t ms) override {
    timespec left{static_cast<time_t>(ms / 1000u), static_cast<long>((ms % 1000u) * 1000000u)};
    while (clock_nanosleep(CLOCK_BOOTTIME, 0, &left, &left) == EINTR) {
    }
  }
};

}  // namespace

Clock& SystemClock() {
  static BootTimeClock clock;
  return clock;
}

}  // namespace ferrowyn
