/*
 * Passes the first answer on to the subclass hook and drops later ones.
 */
#include "native/channel/method_result.h"

namespace ferrowyn {

// The flag is set before the hook runs, so answering again from inside a hook does nothing.
bool MethodResult::TakeAnswer() {
  if (answered_) return false;
  answered_ = true;
  return true;
}

void MethodResult::Success(const EncodableValue& value) {
  if (TakeAnswer()) SuccessInternal(value);
}

void MethodResult::Error(const std::string& code, const std::string& message,
                         const EncodableValue& details) {
  if (TakeAnswer()) ErrorInternal(code, message, details);
}

void MethodResult::NotImplemented() {
  if (TakeAnswer()) NotImplementedInternal();
}

}  // namespace ferrowyn
