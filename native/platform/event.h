#pragma once

#include <memory>

#include "native/platform/os_result.h"
#include "native/platform/waitable.h"

namespace ferrowyn {

// An unnamed event, created non-signalled. A manual-reset event stays signalled until Reset;
// an auto-reset event is taken by the one wait that sees it and is then non-signalled again.
// Set, Reset and waits may come from any thread.
class Event : public Waitable {
 public:
  enum class ResetMode { kManual, kAuto };

  static OsResult<std::unique_ptr<Event>> Create(ResetMode mode);

  virtual OsStatus Set() = 0;
  virtual OsStatus Reset() = 0;
  // True while signalled; does not take an auto-reset signal.
  virtual bool IsSignalled() const = 0;
};

}  // namespace ferrowyn
