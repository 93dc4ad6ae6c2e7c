/*
 * Wraps session-wide Windows mutexes and events behind the platform interfaces. The factory
 * creates or opens a kernel object by name, turns a failed call into a result carrying the Windows
 * error code, and moves the handle into a wrapper that owns it from then on. A mutex wrapper also
 * keeps its own count of successful waits, which has to stay in step with what the kernel granted.
 * The factory itself holds no state, so one shared instance serves the whole process.
 */
#include <windows.h>

#include <memory>
#include <string>

#include "native/platform/named_objects.h"
#include "native/platform/process.h"
#include "native/platform/win32/scoped_handle_win32.h"
#include "native/platform/win32/wide_string_win32.h"

namespace ferrowyn {
namespace {

// A kernel mutex of the session. Windows gives ownership to the waiting thread, counts it
// recursively and hands it on as abandoned when that thread ends while holding it; this object
// only adds the count that IsOwned and Release need.
class Win32NamedMutex final : public NamedMutex {
 public:
  // `owned` must match what the kernel already gave: 1 if the creating call took ownership, else
  // 0.
  Win32NamedMutex(ScopedHandle handle, uint32_t owned) : handle_(std::move(handle)), owned_(owned) {}

  MutexWaitResult Wait(uint32_t timeout_ms) override {
    switch (WaitForSingleObject(handle_.get(), timeout_ms == kInfiniteWait ? INFINITE : timeout_ms)) {
      case WAIT_OBJECT_0:
        ++owned_;
        return MutexWaitResult::kAcquired;
      case WAIT_ABANDONED:
        // An abandoned mutex is still acquired, so it counts and needs its own Release. The
        // separate result tells the caller that the data it guards may be half changed.
        ++owned_;
        return MutexWaitResult::kAbandoned;
      case WAIT_TIMEOUT:
        return MutexWaitResult::kTimeout;
      default:
        return MutexWaitResult::kFailed;
    }
  }

  OsStatus Release() override {
    // The check keeps the unsigned count from wrapping below zero.
    if (owned_ == 0) return OsStatus::Fail(win::kNotOwner);
    if (!ReleaseMutex(handle_.get())) return OsStatus::Fail(GetLastError());
    // Counted down only after Windows agreed. ReleaseMutex fails on a thread that isn't the owner,
    // and the count then stays as it was.
    --owned_;
    return OsStatus::Ok();
  }

  bool IsOwned() const override { return owned_ > 0; }

 private:
  ScopedHandle handle_;
  uint32_t owned_;
};

class Win32NamedEvent final : public NamedEvent {
 public:
  explicit Win32NamedEvent(ScopedHandle handle) : handle_(std::move(handle)) {}

  NativeWaitHandle WaitHandle() const override {
    // The handle is lent, not given: it is valid only as long as this object lives, and the caller
    // must not close it.
    return reinterpret_cast<NativeWaitHandle>(handle_.get());
  }
  OsStatus Set() override {
    return SetEvent(handle_.get()) ? OsStatus::Ok() : OsStatus::Fail(GetLastError());
  }
  OsStatus Reset() override {
    return ResetEvent(handle_.get()) ? OsStatus::Ok() : OsStatus::Fail(GetLastError());
  }
  // A zero timeout polls without blocking. The events made by CreateNamedEvent are manual-reset,
  // so looking at them does not use up the signal.
  bool IsSignalled() const override { return WaitForSingleObject(handle_.get(), 0) == WAIT_OBJECT_0; }

 private:
  ScopedHandle handle_;
};

class Win32NamedObjects final : public NamedObjects {
 public:
  OsResult<NamedMutexCreation> CreateNamedMutex(const std::string& name,
                                                bool initial_owner) override {
    using Result = OsResult<NamedMutexCreation>;
    ScopedHandle handle(CreateMutexW(nullptr, initial_owner, Widen(name).c_str()));
    if (!handle) return Result::Fail(GetLastError());
    // An existing mutex is opened without ownership, whatever was asked.
    const bool created_new = GetLastError() != ERROR_ALREADY_EXISTS;
    // Asking for ownership of a mutex that already exists gives 0 here, so the caller still has to
    // Wait before it owns it.
    const uint32_t owned = created_new && initial_owner ? 1 : 0;
    NamedMutexCreation creation;
    creation.mutex = std::make_unique<Win32NamedMutex>(std::move(handle), owned);
    creation.created_new = created_new;
    return Result::Ok(std::move(creation));
  }

  OsResult<std::unique_ptr<NamedEvent>> CreateNamedEvent(const std::string& name) override {
    using Result = OsResult<std::unique_ptr<NamedEvent>>;
    // Manual-reset and initially unsignalled: once set, it releases every waiter until Reset is
    // called.
    ScopedHandle handle(CreateEventW(nullptr, TRUE, FALSE, Widen(name).c_str()));
    if (!handle) return Result::Fail(GetLastError());
    // Someone else's event of that name is never a handshake of ours.
    if (GetLastError() == ERROR_ALREADY_EXISTS) return Result::Fail(win::kAlreadyExists);
    return Result::Ok(std::make_unique<Win32NamedEvent>(std::move(handle)));
  }

  OsResult<std::unique_ptr<NamedEvent>> OpenNamedEvent(const std::string& name) override {
    using Result = OsResult<std::unique_ptr<NamedEvent>>;
    // SYNCHRONIZE is needed for waiting and IsSignalled, EVENT_MODIFY_STATE for Set and Reset.
    // Unlike creation, this fails when no event has that name.
    ScopedHandle handle(
        OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, Widen(name).c_str()));
    if (!handle) return Result::Fail(GetLastError());
    return Result::Ok(std::make_unique<Win32NamedEvent>(std::move(handle)));
  }
};

}  // namespace

NamedObjects& SystemNamedObjects() {
  static Win32NamedObjects objects;
  return objects;
}

}  // namespace ferrowyn
