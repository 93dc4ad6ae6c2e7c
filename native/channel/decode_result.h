#pragma once

#include <optional>
#include <string>
#include <utility>

namespace ferrowyn {

// The outcome of decoding bytes from the channel: a value, or a message saying why the bytes were
// refused (for example "truncated message at offset 12"). Malformed input never throws.
template <typename T>
class DecodeResult {
 public:
  static DecodeResult Ok(T value) { return DecodeResult(std::move(value), std::string()); }
  static DecodeResult Fail(std::string error) {
    return DecodeResult(std::nullopt, std::move(error));
  }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }
  const T& value() const& { return *value_; }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }

 private:
  DecodeResult(std::optional<T> value, std::string error)
      : value_(std::move(value)), error_(std::move(error)) {}
  std::optional<T> value_;
  std::string error_;
};

}  // namespace ferrowyn
