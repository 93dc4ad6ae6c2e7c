#pragma once

#include <cstdint>

namespace ferrowyn {

// The operating system's handle that a wait watches: a descriptor that becomes readable when the
// object is signalled (Linux), or a kernel object handle (Windows).
using NativeWaitHandle = intptr_t;

// Something WaitAny can wait on: events now, process handles too. An object is signalled when
// its handle is ready; an auto-reset object then takes the signal with ConsumeSignal.
class Waitable {
 public:
  virtual ~Waitable() = default;
  virtual NativeWaitHandle WaitHandle() const = 0;
  // Called once the handle is ready. An object whose signal is used up by a successful wait
  // takes it here and returns false when another waiter took it first; objects that stay
  // signalled return true without changing anything.
  virtual bool ConsumeSignal() { return true; }
};

}  // namespace ferrowyn
