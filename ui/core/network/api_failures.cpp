/*
 * Sorts a caught error by rethrowing it into a ladder of handlers, returning an AppException for
 * all but cancellation.
 */
#include "ui/core/network/api_failures.h"

#include "ui/core/async/operation_cancelled.h"
#include "ui/core/network/http_errors.h"

namespace ferrowyn::ui {

AppException networkFailure(std::exception_ptr error, const NetworkFailureTexts& texts) {
  const std::exception_ptr cause = texts.keepsCause ? error : nullptr;
  // Must come before the rethrow, since std::rethrow_exception requires a non-null pointer.
  if (!error) return AppException(AppExceptionType::network, texts.unreachable);
  try {
    std::rethrow_exception(error);
  } catch (const AppException& e) {
    return e;
  } catch (const OperationCancelled&) {
    // Leaves the function by throwing, so cancellation is never worded as a network failure.
    throw;
  } catch (const HttpTimeoutError&) {
    return AppException(AppExceptionType::network, texts.timedOut, std::nullopt, std::nullopt,
                        cause);
  } catch (...) {
    return AppException(AppExceptionType::network, texts.unreachable, std::nullopt, std::nullopt,
                        cause);
  }
}

}  // namespace ferrowyn::ui
