/*
 * Waits with poll until one of several objects can be claimed and returns its index in the
 * caller's list; readiness from poll is only a hint, so an object wins only once its ConsumeSignal
 * succeeds, and a lost race goes back to poll until the deadline.
 */
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <vector>

#include "native/platform/process.h"
#include "native/platform/wait_any.h"

namespace ferrowyn {
namespace {

uint64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace

OsResult<size_t> WaitAny(const std::vector<Waitable*>& objects, uint32_t timeout_ms) {
  using Result = OsResult<size_t>;
  if (objects.empty()) return Result::Fail(win::kInvalidParameter);
  std::vector<pollfd> entries;
  entries.reserve(objects.size());
  for (Waitable* object : objects) {
    if (object == nullptr) return Result::Fail(win::kInvalidParameter);
    entries.push_back(pollfd{static_cast<int>(object->WaitHandle()), POLLIN, 0});
  }

  const bool unlimited = timeout_ms == kInfiniteWait;
  const uint64_t deadline = MonotonicMs() + timeout_ms;
  for (;;) {
    int slice = -1;
    if (!unlimited) {
      const uint64_t now = MonotonicMs();
      // Past the deadline the slice is 0, so a timeout of 0 still polls once. poll takes an int:
      // 3000000000 ms is waited as 2147483647 first, then the loop waits the remaining 852516353.
      slice = static_cast<int>(std::min<uint64_t>(now >= deadline ? 0 : deadline - now, INT_MAX));
    }
    const int ready = poll(entries.data(), entries.size(), slice);
    if (ready < 0) {
      // The retry computes its slice from the fixed deadline again, so repeated signals do not
      // lengthen the wait.
      if (errno == EINTR) continue;
      return Result::Fail(win::WinErrorFromErrno(errno));
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      const short events = entries[i].revents;
      if ((events & (POLLNVAL | POLLERR)) != 0) return Result::Fail(win::kInvalidHandle);
      // An auto-reset object may have been taken by another waiter since poll saw it.
      if ((events & (POLLIN | POLLHUP)) != 0 && objects[i]->ConsumeSignal()) return Result::Ok(i);
    }
    if (!unlimited && MonotonicMs() >= deadline) return Result::Fail(win::kWaitTimeout);
  }
}

}  // namespace ferrowyn
