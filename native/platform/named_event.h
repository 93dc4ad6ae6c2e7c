#pragma once

#include "native/platform/os_result.h"
#include "native/platform/waitable.h"

namespace ferrowyn {

// A named manual-reset event, shared by the processes of one user session (made and opened by
// NamedObjects). Once set it stays signalled for every waiter until Reset. Set and waits may
// come from any process and thread.
class NamedEvent : public Waitable {
 public:
  virtual OsStatus Set() = 0;
  virtual OsStatus Reset() = 0;
  virtual bool IsSignalled() const = 0;
};

}  // namespace ferrowyn
