/*
 * Runs the password reset repository against the dev server, first through a whole reset and then
 * through its failures. The first test reads the request log to see what was sent, then signs in
 * with the new password to show that the server took it. The second scripts two error answers and
 * finally stops the server.
 */
#include <gtest/gtest.h>

#include "ui/core/testing/app_failure.h"
#include "ui/features/auth/data/password_reset_repository.h"
#include "ui/features/auth/tests/auth_test_fixture.h"

namespace ferrowyn::ui {
namespace {

using namespace ferrowyn::ui::testing;

using PasswordResetRepositoryTest = AuthTestBase;

TEST_F(PasswordResetRepositoryTest, ResetsThePasswordWithTheMailedCode) {
  PasswordResetRepository reset(clock, server.baseUrl());
  runTask(reset.requestReset(QStringLiteral("  demo@ferrowyn.test ")));
  runTask(reset.resetPassword(QStringLiteral(" 135790 "), QStringLiteral(" NewPassword9 ")));
  const auto forgot = server.requestsTo("POST", "/api/v1/auth/forgot-password");
  ASSERT_EQ(forgot.size(), 1u);
  EXPECT_EQ(forgot[0]["body"], R"({"email":"demo@ferrowyn.test"})");
  const auto logged = server.requestsTo("POST", "/api/v1/auth/reset-password");
  ASSERT_EQ(logged.size(), 1u);
  // The code loses its outer spaces while the password keeps them, so the sign-in below has to use
  // the same spaced text.
  EXPECT_EQ(logged[0]["body"], R"({"token":"135790","password":" NewPassword9 "})");

  auto repository = makeRepository();
  EXPECT_TRUE(runTask(repository->login(kDemoEmail, QStringLiteral(" NewPassword9 "))).isSuccess());
}

TEST_F(PasswordResetRepositoryTest, FailuresMapToTheResetMessages) {
  PasswordResetRepository reset(clock, server.baseUrl());
  server.script({.method = "POST",
                 .path = "/api/v1/auth/forgot-password",
                 .status = 503,
                 .body = R"({"message":"maintenance"})"});
  AppException e = appFailureOf(reset.requestReset(QStringLiteral("a@b.c")));
  EXPECT_EQ(e.type(), AppExceptionType::api);
  EXPECT_EQ(e.statusCode(), 503);
  // A 503 shows a fixed text in place of the server's "maintenance", whereas the 400 below passes
  // the server's message on unchanged.
  EXPECT_EQ(e.message(), QStringLiteral("密码找回服务暂不可用，请稍后再试。"));

  server.script({.method = "POST",
                 .path = "/api/v1/auth/reset-password",
                 .status = 400,
                 .body = R"({"message":"invalid or expired reset token"})"});
  e = appFailureOf(reset.resetPassword(QStringLiteral("000000"), QStringLiteral("password1")));
  EXPECT_EQ(e.type(), AppExceptionType::api);
  EXPECT_EQ(e.message(), QStringLiteral("invalid or expired reset token"));

  // Comes last because no later request of this test could reach the server.
  server.stop();
  e = appFailureOf(reset.requestReset(QStringLiteral("a@b.c")));
  EXPECT_EQ(e.type(), AppExceptionType::network);
  EXPECT_EQ(e.message(), QStringLiteral("网络连接失败，请稍后重试。"));
  EXPECT_FALSE(e.cause());
}

}  // namespace
}  // namespace ferrowyn::ui
