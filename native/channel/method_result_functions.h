/*
 * Adapts three callbacks to the MethodResult interface, so a caller can receive an answer without
 * writing a subclass. The base class decides whether an answer counts and then calls one of the
 * overrides here, which forwards it to the matching callback.
 */
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "native/channel/method_result.h"

namespace ferrowyn {

// A MethodResult that hands the answer to callbacks; an empty callback ignores that answer.
class MethodResultFunctions final : public MethodResult {
 public:
  using SuccessFunction = std::function<void(const EncodableValue& value)>;
  using ErrorFunction = std::function<void(const std::string& code, const std::string& message,
                                           const EncodableValue& details)>;
  using NotImplementedFunction = std::function<void()>;

  MethodResultFunctions(SuccessFunction on_success, ErrorFunction on_error,
                        NotImplementedFunction on_not_implemented)
      : on_success_(std::move(on_success)),
        on_error_(std::move(on_error)),
        on_not_implemented_(std::move(on_not_implemented)) {}

 protected:
  void SuccessInternal(const EncodableValue& value) override {
    // The base class has already marked the result answered, so an empty callback still uses up
    // the answer and a later Error reaches nobody.
    if (on_success_) on_success_(value);
  }
  void ErrorInternal(const std::string& code, const std::string& message,
                     const EncodableValue& details) override {
    if (on_error_) on_error_(code, message, details);
  }
  void NotImplementedInternal() override {
    if (on_not_implemented_) on_not_implemented_();
  }

 private:
  SuccessFunction on_success_;
  ErrorFunction on_error_;
  NotImplementedFunction on_not_implemented_;
};

}  // namespace ferrowyn
