/*
 * Checks RedeemResult without a server: the days read from plan names, the fields taken from an
 * answer, and the difference between missing members and those of a wrong type.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ui/core/errors/format_error.h"
#include "ui/features/redeem/domain/redeem_result.h"

namespace ferrowyn::ui {
namespace {

using Json = nlohmann::ordered_json;

// The rows cover each unit, names without digits, a name with two numbers, and both overflow
// checks. "Plan 2 周" shows that text and spaces around the number do not matter: 2 × 7 = 14.
TEST(RedeemResultTest, AddedDaysFromThePlanName) {
  const struct {
    const char* planName;
    int64_t days;
  } cases[] = {
      {"1个月", 30},       {"3个月", 90},
      {"1周", 7},          {"7天", 7},
      {"体验", 0},         {"12个月送1周", 360},
      {"", 0},             {"Plan 2 周", 14},
      {"99999999999999999999天", 0},  // longer than 64 bits
      {"999999999999999999个月", 0},  // fits, but not once multiplied
  };
  for (const auto& c : cases) {
    RedeemResult result;
    result.planName = QString::fromUtf8(c.planName);
    EXPECT_EQ(result.addedDays(), c.days) << c.planName;
  }
}

TEST(RedeemResultTest, ReadsTheAnswer) {
  const RedeemResult full = RedeemResult::fromJson(Json::parse(
      R"({"code":"ABC","plan_id":"week","plan_name":"1周","expires_at":"2027-01-01T00:00:00Z"})"));
  EXPECT_EQ(full.planId, "week");
  EXPECT_EQ(full.addedDays(), 7);
  EXPECT_EQ(full.expiresAt.toUTC().toString(Qt::ISODate), "2027-01-01T00:00:00Z");

  // Absent, unreadable and null expiries all end at the epoch instead of throwing.
  for (const char* body : {R"({"plan_name":"1周"})", R"({"expires_at":"soon"})",
                           R"({"expires_at":null})"}) {
    EXPECT_EQ(RedeemResult::fromJson(Json::parse(body)).expiresAt.toMSecsSinceEpoch(), 0) << body;
  }
}

TEST(RedeemResultTest, AMemberThatIsNoTextFailsTheConversion) {
  // Zero is not treated like null: a number throws even for "expires_at". "code" is covered too,
  // though the result does not keep it.
  for (const char* body : {R"({"plan_name":7})", R"({"plan_id":true})", R"({"code":1})",
                           R"({"expires_at":0})"}) {
    EXPECT_THROW(RedeemResult::fromJson(Json::parse(body)), FormatError) << body;
  }
}

}  // namespace
}  // namespace ferrowyn::ui
