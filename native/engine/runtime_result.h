#pragma once

#include <string>
#include <string_view>

#include "native/channel/encodable_value.h"

namespace ferrowyn {

// The outcome of every engine operation. Build it only with SuccessResult or ErrorResult.
struct RuntimeResult {
  bool ok = false;
  EncodableValue value;  // null unless the operation returns a value
  std::string code;      // snake_case error code; empty on success
  std::string message;   // one English sentence; empty on success
  std::string details;   // e.g. a Windows error number in decimal; usually empty
};

RuntimeResult SuccessResult(EncodableValue value = EncodableValue());
RuntimeResult ErrorResult(std::string_view code, std::string_view message,
                          std::string_view details = {});

}  // namespace ferrowyn
