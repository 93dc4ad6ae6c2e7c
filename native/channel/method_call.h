#pragma once

#include <string>

#include "native/channel/encodable_value.h"

namespace ferrowyn {

// A call on a method channel: the method name and its one argument (null when the caller gave
// none).
struct MethodCall {
  std::string method_name;
  EncodableValue arguments;
};

}  // namespace ferrowyn
