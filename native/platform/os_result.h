#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "native/platform/win_errors.h"

namespace ferrowyn {

// The outcome of a platform call: a value, or the Windows error number that the caller branches
// on or writes into a details text. No exceptions leave the platform layer.
template <typename T>
class OsResult {
 public:
  static OsResult Ok(T value) { return OsResult(std::move(value), win::kSuccess); }
  static OsResult Fail(uint32_t error) {
    return OsResult(std::nullopt, error == win::kSuccess ? win::kGenFailure : error);
  }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  uint32_t error() const { return error_; }
  const T& value() const& { return *value_; }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }
  const T* operator->() const { return &*value_; }
  const T& operator*() const { return *value_; }

 private:
  OsResult(std::optional<T> value, uint32_t error) : value_(std::move(value)), error_(error) {}
  std::optional<T> value_;
  uint32_t error_;
};

// A platform call that yields no value: ok, or a Windows error number.
class OsStatus {
 public:
  OsStatus() = default;
  static OsStatus Ok() { return OsStatus(); }
  static OsStatus Fail(uint32_t error) {
    return OsStatus(error == win::kSuccess ? win::kGenFailure : error);
  }
  bool ok() const { return error_ == win::kSuccess; }
  explicit operator bool() const { return ok(); }
  uint32_t error() const { return error_; }

 private:
  explicit OsStatus(uint32_t error) : error_(error) {}
  uint32_t error_ = win::kSuccess;
};

}  // namespace ferrowyn
