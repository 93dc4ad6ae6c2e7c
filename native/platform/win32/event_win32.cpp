/*
 * Implements events on kernel event objects: Create makes the handle, and the event owns it and
 * lends it out for waits. ConsumeSignal is not overridden here, because a successful kernel wait
 * already takes an auto-reset signal by itself.
 */
#include <windows.h>

#include <memory>

#include "native/platform/event.h"
#include "native/platform/win32/scoped_handle_win32.h"

namespace ferrowyn {
namespace {

class Win32Event final : public Event {
 public:
  Win32Event(ScopedHandle handle, ResetMode mode) : handle_(std::move(handle)), mode_(mode) {}

  NativeWaitHandle WaitHandle() const override {
    return reinterpret_cast<NativeWaitHandle>(handle_.get());
  }

  OsStatus Set() override {
    return SetEvent(handle_.get()) ? OsStatus::Ok() : OsStatus::Fail(GetLastError());
  }

  OsStatus Reset() override {
    return ResetEvent(handle_.get()) ? OsStatus::Ok() : OsStatus::Fail(GetLastError());
  }

  bool IsSignalled() const override {
    // Any result other than WAIT_OBJECT_0, a failed wait included, reads as not signalled.
    if (WaitForSingleObject(handle_.get(), 0) != WAIT_OBJECT_0) return false;
    // A look must not take an auto-reset signal: put back the one the zero wait took.
    if (mode_ == ResetMode::kAuto) SetEvent(handle_.get());
    return true;
  }

 private:
  ScopedHandle handle_;
  // Kept because IsSignalled must know whether its own wait used up the signal.
  ResetMode mode_;
};

}  // namespace

OsResult<std::unique_ptr<Event>> Event::Create(ResetMode mode) {
  // The second argument selects manual reset, and the third makes the event start unsignalled.
  ScopedHandle handle(CreateEventW(nullptr, mode == ResetMode::kManual, FALSE, nullptr));
  if (!handle) return OsResult<std::unique_ptr<Event>>::Fail(GetLastError());
  return OsResult<std::unique_ptr<Event>>::Ok(std::make_unique<Win32Event>(std::move(handle), mode));
}

}  // namespace ferrowyn
