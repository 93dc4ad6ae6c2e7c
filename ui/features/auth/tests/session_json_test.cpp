/*
 * Checks how session tokens and the current user are read from JSON and written back. Reading
 * takes snake_case or camelCase names, while writing gives snake_case names and UTC times with
 * milliseconds. A required member that is missing or mistyped throws FormatError; an optional one
 * that is mistyped is left empty.
 */
#include <gtest/gtest.h>

#include "ui/core/errors/format_error.h"
#include "ui/features/auth/domain/current_user.h"
#include "ui/features/auth/domain/session_tokens.h"

namespace ferrowyn::ui {
namespace {

using Json = nlohmann::ordered_json;

TEST(SessionTokens, ReadsSnakeCaseOrItsCamelCaseTwin) {
  const auto snake = SessionTokens::fromJson(Json::parse(
      R"({"access_token":"a","refresh_token":"r","access_expires_at":"2025-01-31T16:00:00+08:00"})"));
  // Two snake_case members are present but unusable, a number and a text that is no date, so the
  // reader has to go on to their twins.
  const auto camel = SessionTokens::fromJson(Json::parse(
      R"({"access_token":5,"accessToken":"a","refreshToken":"r","access_expires_at":"soon","accessExpiresAt":"2025-01-31T08:00:00Z"})"));
  EXPECT_EQ(snake.accessToken, "a");
  // 16:00 at +08:00 is 08:00 in UTC, so both texts name the same moment.
  EXPECT_EQ(snake.accessExpiresAt.toUTC(), camel.accessExpiresAt.toUTC());
  EXPECT_EQ(camel.accessToken, "a");
  EXPECT_EQ(
      snake.toJson().dump(),
      R"({"access_token":"a","refresh_token":"r","access_expires_at":"2025-01-31T08:00:00.000Z"})");
}

TEST(SessionTokens, AMissingOrMistypedMemberFailsTheRead) {
  for (
      const char* text : {
          R"({"refresh_token":"r","access_expires_at":"2025-01-31T08:00:00Z"})",
          R"({"access_token":"a","refresh_token":["r"],"access_expires_at":"2025-01-31T08:00:00Z"})",
          R"({"access_token":"a","refresh_token":"r","access_expires_at":"not a date"})",
          R"({"access_token":"a","refresh_token":"r","access_expires_at":1738310400})",
      }) {
    SCOPED_TRACE(text);
    try {
      SessionTokens::fromJson(Json::parse(text));
      // Reached only when nothing was thrown; without it a read that succeeds would pass
      // unnoticed.
      ADD_FAILURE() << "read succeeded";
    } catch (const FormatError& e) {
      EXPECT_STREQ(e.what(), "Invalid session token payload.");
    }
  }
  // An empty text counts as present.
  EXPECT_EQ(
      SessionTokens::fromJson(
          Json::parse(
              R"({"access_token":"","refresh_token":"","access_expires_at":"2025-01-31T08:00:00Z"})"))
          .accessToken,
      "");
}

TEST(CurrentUser, ReadsOptionalMembersOnlyFromTexts) {
  const auto user = CurrentUser::fromJson(Json::parse(
      R"({"user_id":"u-1","email":"a@b.c","status":3,"planId":"plan-month","expires_at":"2025-03-01T00:00:00.000Z"})"));
  EXPECT_EQ(user.id, "u-1");
  // The status 3 is a number, so it is dropped and the read still succeeds.
  EXPECT_EQ(user.status, std::nullopt);
  EXPECT_EQ(user.planId, QStringLiteral("plan-month"));
  ASSERT_TRUE(user.expiresAt);
  EXPECT_EQ(
      user.toJson().dump(),
      R"({"id":"u-1","email":"a@b.c","plan_id":"plan-month","expires_at":"2025-03-01T00:00:00.000Z"})");

  // The expiry is not handed over here and comes out empty, although user has one: copyWith does
  // not carry it along.
  const auto copy = user.copyWith(std::nullopt, QStringLiteral("plan-week"));
  EXPECT_EQ(copy.id, "u-1");
  EXPECT_EQ(copy.planId, QStringLiteral("plan-week"));
  EXPECT_EQ(copy.expiresAt, std::nullopt);

  for (const char* text :
       {R"({"id":5,"email":"a@b.c"})", R"({"id":"u"})", R"({"id":"u","email":null})"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(CurrentUser::fromJson(Json::parse(text)), FormatError);
  }
}

}  // namespace
}  // namespace ferrowyn::ui
