/*
 * Checks how errors from a request are turned into an AppException worded with the caller's own
 * texts. networkFailure converts one stored exception; reportingFailures does this around a task
 * and passes its value through on success. Cancellation is kept apart in both, so it never reaches
 * the user as a network failure.
 */
#include "ui/core/network/api_failures.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "ui/core/async/next_turn.h"
#include "ui/core/async/operation_cancelled.h"
#include "ui/core/network/http_errors.h"
#include "ui/core/testing/app_failure.h"
#include "ui/core/testing/event_loop.h"

namespace ferrowyn::ui {
namespace {

using testing::runTask;

const NetworkFailureTexts kTexts{QStringLiteral("Timed out loading plans."),
                                 QStringLiteral("Failed to load plans.")};

// The argument is taken as its own type E, because make_exception_ptr stores the static type and a
// base type would slice the error.
template <typename E>
std::exception_ptr errorOf(E e) {
  return std::make_exception_ptr(std::move(e));
}

TEST(NetworkFailure, WordsEachKindOfError) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    QString message;
  };
  // An error that is not a time-out, such as a payload that cannot be read, gets the unreachable
  // text.
  const Case cases[] = {
      {"time-out", errorOf(HttpTimeoutError("t")), kTexts.timedOut},
      {"transport", errorOf(HttpTransportError("refused")), kTexts.unreachable},
      {"format error of a payload", errorOf(std::runtime_error("Invalid plan.")),
       kTexts.unreachable},
  };
  for (const Case& c : cases) {
    const AppException e = networkFailure(c.error, kTexts);
    EXPECT_EQ(e.type(), AppExceptionType::network) << c.name;
    EXPECT_EQ(e.message(), c.message) << c.name;
    EXPECT_FALSE(e.statusCode()) << c.name;
    // Equal exception pointers refer to the same exception object, so the original error is handed
    // on as the cause.
    EXPECT_EQ(e.cause(), c.error) << c.name;
  }
}

TEST(NetworkFailure, AnAppExceptionPassesAndACancellationIsRethrown) {
  // An error that is already worded keeps its type, message and status; the caller's texts are not
  // applied.
  const AppException e = networkFailure(
      errorOf(AppException(AppExceptionType::unauthorized, QStringLiteral("expired"), 401)),
      kTexts);
  EXPECT_EQ(e.type(), AppExceptionType::unauthorized);
  EXPECT_EQ(e.message(), QStringLiteral("expired"));
  EXPECT_EQ(e.statusCode(), 401);

  EXPECT_THROW(networkFailure(errorOf(OperationCancelled()), kTexts), OperationCancelled);
}

TEST(NetworkFailure, TextsWithoutCauseDropIt) {
  NetworkFailureTexts texts = kTexts;
  texts.keepsCause = false;
  EXPECT_FALSE(networkFailure(errorOf(HttpTimeoutError("t")), texts).cause());
}

// Suspends once before finishing, so the outcome arrives while the wrapper is already waiting. The
// error is taken by value because the coroutine needs it after that suspension; null means success
// with 7.
QCoro::Task<int> failingAfterATurn(std::exception_ptr error) {
  co_await NextTurn{};
  if (error) std::rethrow_exception(error);
  co_return 7;
}

TEST(ReportingFailures, GivesTheValueOrThrowsTheWordedFailure) {
  EXPECT_EQ(runTask(reportingFailures(kTexts, failingAfterATurn(nullptr))), 7);
  EXPECT_EQ(testing::appFailureOf(
                reportingFailures(kTexts, failingAfterATurn(errorOf(HttpTimeoutError("t")))))
                .message(),
            kTexts.timedOut);
  EXPECT_THROW(runTask(reportingFailures(kTexts, failingAfterATurn(errorOf(OperationCancelled())))),
               OperationCancelled);
}

}  // namespace
}  // namespace ferrowyn::ui
