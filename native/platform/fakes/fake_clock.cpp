/*
 * Keeps simulated time as a plain counter behind one mutex: sleeping adds the requested amount to
 * the time and to the sleep totals, while AdvanceMs and SetNowMs leave those totals alone.
 */
#include "native/platform/fakes/fake_clock.h"

namespace ferrowyn {

uint64_t FakeClock::NowMs() {
  std::lock_guard lock(mutex_);
  return now_ms_;
}

void FakeClock::SleepMs(uint64_t ms) {
  std::lock_guard lock(mutex_);
  now_ms_ += ms;
  ++sleep_calls_;
  slept_ms_ += ms;
}

void FakeClock::SetNowMs(uint64_t ms) {
  std::lock_guard lock(mutex_);
  now_ms_ = ms;
}

void FakeClock::AdvanceMs(uint64_t ms) {
  std::lock_guard lock(mutex_);
  now_ms_ += ms;
}

uint64_t FakeClock::SleepCalls() {
  std::lock_guard lock(mutex_);
  return sleep_calls_;
}

uint64_t FakeClock::SleptMs() {
  std::lock_guard lock(mutex_);
  return slept_ms_;
}

}  // namespace ferrowyn
