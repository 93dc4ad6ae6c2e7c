/*
 * Pins the exact text that toString gives for an AppException and the name of each type, so a
 * change to either shows up here.
 */
#include "ui/core/errors/app_exception.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ferrowyn::ui {
namespace {

TEST(AppException, ToStringPrintsEveryFieldAndNullForAbsentOnes) {
  // Status, details and cause are left out here, and each must still be printed, as null, so that
  // the text has the same fields in each case.
  const AppException bare(AppExceptionType::network,
                          QStringLiteral("Failed to reach the account service."));
  EXPECT_EQ(bare.toString(),
            QStringLiteral(
                "AppException(type: AppExceptionType.network, message: Failed to reach the account "
                "service., statusCode: null, details: null, cause: null)"));

  const AppException full(AppExceptionType::api, QStringLiteral("HTTP 404"), 404,
                          QStringLiteral("extra"),
                          std::make_exception_ptr(std::runtime_error("boom")));
  // The cause is printed as the text of its what(), here boom, although it is held only as an
  // exception_ptr.
  EXPECT_EQ(full.toString(),
            QStringLiteral("AppException(type: AppExceptionType.api, message: HTTP 404, "
                           "statusCode: 404, details: extra, cause: boom)"));
}

// toString prints these same names after "AppExceptionType.", so renaming one also changes that
// text.
TEST(AppException, TypeNamesAreTheErrorCodes) {
  EXPECT_EQ(appExceptionTypeName(AppExceptionType::network), "network");
  EXPECT_EQ(appExceptionTypeName(AppExceptionType::api), "api");
  EXPECT_EQ(appExceptionTypeName(AppExceptionType::unauthorized), "unauthorized");
  EXPECT_EQ(appExceptionTypeName(AppExceptionType::storage), "storage");
  EXPECT_EQ(appExceptionTypeName(AppExceptionType::unexpected), "unexpected");
}

}  // namespace
}  // namespace ferrowyn::ui
