#pragma once

#include <cstdint>

#include "native/platform/os_result.h"

namespace ferrowyn {

// How a wait for a named mutex ended.
enum class MutexWaitResult {
  kAcquired,   // now owned
  kAbandoned,  // now owned; the previous owner ended without releasing it
  kTimeout,    // another owner kept it for the whole time-out
  kFailed,     // the wait itself failed
};

// A session-wide mutex shared by the processes of one user session (made by NamedObjects).
// Ownership is recursive for the object that holds it: each successful wait must be matched by
// a Release. Destroying an owned mutex without releasing it leaves it abandoned for the next
// owner, as a process that ends while owning it does. One thread per object.
class NamedMutex {
 public:
  virtual ~NamedMutex() = default;
  // Waits up to timeout_ms for ownership (0: only try; kInfiniteWait from process.h:
  // no limit).
  virtual MutexWaitResult Wait(uint32_t timeout_ms) = 0;
  // Gives up one level of ownership. kNotOwner when this object does not own the mutex.
  virtual OsStatus Release() = 0;
  virtual bool IsOwned() const = 0;
};

}  // namespace ferrowyn
