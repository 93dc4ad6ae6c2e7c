#pragma once

#include <string>

#include "native/channel/encodable_value.h"

namespace ferrowyn {

// A decoded reply to a method call: success with a value, or error with code, message and
// details. (Not implemented travels as an empty reply and never reaches the envelope codec.)
struct MethodEnvelope {
  enum class Kind { kSuccess, kError };

  Kind kind = Kind::kSuccess;
  EncodableValue value;          // success only
  std::string error_code;        // error only
  std::string error_message;     // error only; a null message reads as ""
  EncodableValue error_details;  // error only

  bool IsSuccess() const { return kind == Kind::kSuccess; }
};

}  // namespace ferrowyn
