/*
 * Checks that Result::fold runs the handler that matches the form it holds and hands back what
 * that handler returns, also for Result<void>, whose success handler takes no argument.
 */
#include "ui/core/utils/result.h"

#include <gtest/gtest.h>

namespace ferrowyn::ui {
namespace {

TEST(Result, FoldCallsTheHandlerOfItsForm) {
  const Result<int> success = Success<int>{21};
  const Result<int> failure = Failure{AppException(AppExceptionType::api, QStringLiteral("no"))};
  const auto describe = [](const Result<int>& r) {
    // The doubling, 21 to "42", shows that the handler's result is returned and not the stored
    // value.
    return r.fold([](const AppException& e) { return e.message(); },
                  [](int v) { return QString::number(v * 2); });
  };
  EXPECT_EQ(describe(success), "42");
  EXPECT_EQ(describe(failure), "no");

  const Result<void> done = Success<void>{};
  EXPECT_TRUE(done.fold([](const AppException&) { return false; }, [] { return true; }));
}

}  // namespace
}  // namespace ferrowyn::ui
