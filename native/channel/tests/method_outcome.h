#pragma once

#include <memory>
#include <string>

#include "native/channel/encodable_value.h"
#include "native/channel/method_result.h"
#include "native/channel/method_result_functions.h"

namespace ferrowyn::testing_support {

// What a caller's result received.
struct Outcome {
  enum class Kind { kNone, kSuccess, kError, kNotImplemented };
  Kind kind = Kind::kNone;
  int answers = 0;
  EncodableValue value;
  std::string code;
  std::string message;
  EncodableValue details;

  bool answered() const { return answers > 0; }
};

// A result that writes every answer it gets into the outcome, which it keeps alive.
inline std::unique_ptr<MethodResult> Record(std::shared_ptr<Outcome> outcome) {
  return std::make_unique<MethodResultFunctions>(
      [outcome](const EncodableValue& value) {
        outcome->kind = Outcome::Kind::kSuccess;
        outcome->value = value;
        ++outcome->answers;
      },
      [outcome](const std::string& code, const std::string& message,
                const EncodableValue& details) {
        outcome->kind = Outcome::Kind::kError;
        outcome->code = code;
        outcome->message = message;
        outcome->details = details;
        ++outcome->answers;
      },
      [outcome]() {
        outcome->kind = Outcome::Kind::kNotImplemented;
        ++outcome->answers;
      });
}

// The same for an outcome the caller keeps alive until every answer has come.
inline std::unique_ptr<MethodResult> Record(Outcome& outcome) {
  return Record(std::shared_ptr<Outcome>(std::shared_ptr<Outcome>(), &outcome));
}

}  // namespace ferrowyn::testing_support
