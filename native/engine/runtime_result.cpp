/*
 * Builds the two shapes of RuntimeResult: success leaves the error texts empty, failure leaves the
 * value at its default and copies the viewed texts so the result owns them.
 */
#include "native/engine/runtime_result.h"

#include <utility>

namespace ferrowyn {

RuntimeResult SuccessResult(EncodableValue value) {
  RuntimeResult result;
  result.ok = true;
  result.value = std::move(value);
  return result;
}

RuntimeResult ErrorResult(std::string_view code, std::string_view message,
                          std::string_view details) {
  RuntimeResult result;
  result.ok = false;
  result.code = std::string(code);
  result.message = std::string(message);
  result.details = std::string(details);
  return result;
}

}  // namespace ferrowyn
