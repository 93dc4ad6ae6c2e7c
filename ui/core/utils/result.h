#pragma once

#include <type_traits>
#include <utility>
#include <variant>

#include "ui/core/errors/app_exception.h"

namespace ferrowyn::ui {

template <typename T>
struct Success {
  T value;
};

template <>
struct Success<void> {};

struct Failure {
  AppException error;
};

// Either a value or the AppException that replaced it; for operations that report instead of
// throwing.
template <typename T>
class Result {
 public:
  Result(Success<T> success) : _value(std::move(success)) {}  // NOLINT(google-explicit-constructor)
  Result(Failure failure) : _value(std::move(failure)) {}     // NOLINT(google-explicit-constructor)

  bool isSuccess() const { return std::holds_alternative<Success<T>>(_value); }
  bool isFailure() const { return !isSuccess(); }

  template <typename U = T>
  requires(!std::is_void_v<U>) const U& value() const { return std::get<Success<T>>(_value).value; }
  const AppException& error() const { return std::get<Failure>(_value).error; }

  // Calls onFailure with the error or onSuccess with the value, and returns what it returns.
  template <typename OnFailure, typename OnSuccess>
  auto fold(OnFailure&& onFailure, OnSuccess&& onSuccess) const {
    if (const auto* failure = std::get_if<Failure>(&_value)) return onFailure(failure->error);
    if constexpr (std::is_void_v<T>) {
      return onSuccess();
    } else {
      return onSuccess(std::get<Success<T>>(_value).value);
    }
  }

 private:
  std::variant<Success<T>, Failure> _value;
};

}  // namespace ferrowyn::ui
