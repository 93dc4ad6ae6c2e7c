#pragma once

#include <string>
#include <string_view>

namespace ferrowyn {

// The outcome of a Windows proxy operation. A default result is a failure with empty texts.
struct ProxyResult {
  bool ok = false;
  std::string code;     // snake_case error code; empty on success
  std::string message;  // English message; empty on success
};

inline ProxyResult ProxyOk() { return ProxyResult{true, {}, {}}; }

inline ProxyResult ProxyError(std::string_view code, std::string_view message) {
  return ProxyResult{false, std::string(code), std::string(message)};
}

}  // namespace ferrowyn
