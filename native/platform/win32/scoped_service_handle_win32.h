/*
 * Keeps a service control handle and closes it with CloseServiceHandle, which these handles need
 * instead of CloseHandle. Null means none, as the calls that open such handles return null on
 * failure.
 */
#pragma once

#include <windows.h>

#include <utility>

namespace ferrowyn {

// Owns a handle of the service manager or of one service and closes it once.
class ScopedServiceHandle {
 public:
  explicit ScopedServiceHandle(SC_HANDLE handle = nullptr) : handle_(handle) {}
  ScopedServiceHandle(ScopedServiceHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)) {}
  ScopedServiceHandle& operator=(ScopedServiceHandle&& other) noexcept {
    // Without this check a self-move would close the handle and go on holding it.
    if (this != &other) {
      if (handle_ != nullptr) CloseServiceHandle(handle_);
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  ScopedServiceHandle(const ScopedServiceHandle&) = delete;
  ScopedServiceHandle& operator=(const ScopedServiceHandle&) = delete;
  ~ScopedServiceHandle() {
    if (handle_ != nullptr) CloseServiceHandle(handle_);
  }
  SC_HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  SC_HANDLE handle_;
};

}  // namespace ferrowyn
