#pragma once

#include <string>

#include "native/channel/encodable_value.h"

namespace ferrowyn {

// The answer to one method call: exactly one of Success, Error or NotImplemented takes effect;
// later calls are ignored. A result destroyed without an answer sends nothing, and the caller's
// result is then never called, so a handler that gives up on a call should answer it first.
class MethodResult {
 public:
  MethodResult() = default;
  virtual ~MethodResult() = default;
  MethodResult(const MethodResult&) = delete;
  MethodResult& operator=(const MethodResult&) = delete;

  void Success(const EncodableValue& value = EncodableValue());
  void Error(const std::string& code, const std::string& message = std::string(),
             const EncodableValue& details = EncodableValue());
  void NotImplemented();

  bool answered() const { return answered_; }

 protected:
  virtual void SuccessInternal(const EncodableValue& value) = 0;
  virtual void ErrorInternal(const std::string& code, const std::string& message,
                             const EncodableValue& details) = 0;
  virtual void NotImplementedInternal() = 0;

 private:
  bool TakeAnswer();

  bool answered_ = false;
};

}  // namespace ferrowyn
