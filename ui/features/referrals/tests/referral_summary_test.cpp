/*
 * Checks the JSON reader on one good summary and on copies of it with a single member spoiled. The
 * good one must keep its values and the order of its rewards; each spoiled copy must throw
 * FormatError, whether the damage is in the summary itself or inside a reward.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ui/core/errors/format_error.h"
#include "ui/features/referrals/domain/referral_summary.h"

namespace ferrowyn::ui {
namespace {

using Json = nlohmann::ordered_json;

// The second reward's expiry is text that can't be parsed, which still leaves the summary a good
// one.
Json summary() {
  return Json::parse(R"({"code":"5A1B2C3D4E5F6071","pending":2,"qualified":1,"rewarded":1,
    "total_days":7,"monthly_days":7,"monthly_limit":30,"inviter_days":7,"invitee_days":7,
    "rewards":[{"role":"inviter","days":7,"status":"granted","created_at":"2026-12-01T08:00:00Z",
                "new_expiry":"2027-01-20T08:00:00Z"},
               {"role":"invitee","days":0,"status":"expired","created_at":"2026-11-01T08:00:00Z",
                "new_expiry":"later"}]})");
}

TEST(ReferralSummaryTest, ReadsEveryMemberAndTheRewardsInOrder) {
  const ReferralSummary read = ReferralSummary::fromJson(summary());
  EXPECT_EQ(read.code, "5A1B2C3D4E5F6071");
  EXPECT_EQ(read.monthlyLimit, 30);
  ASSERT_EQ(read.rewards.size(), 2);
  EXPECT_TRUE(read.rewards[0].isInviter());
  EXPECT_TRUE(read.rewards[0].newExpiry);
  EXPECT_FALSE(read.rewards[1].isInviter());
  EXPECT_EQ(read.rewards[1].status, "expired");
  EXPECT_FALSE(read.rewards[1].newExpiry);  // unparsable gives none
}

TEST(ReferralSummaryTest, AMissingOrMistypedMemberFailsTheWhole) {
  const struct {
    const char* name;
    // The lambdas capture nothing, so they fit a plain function pointer.
    void (*change)(Json&);
  } cases[] = {
      {"no monthly limit", [](Json& s) { s.erase("monthly_limit"); }},
      {"text counter", [](Json& s) { s["pending"] = "2"; }},
      {"real counter", [](Json& s) { s["total_days"] = 7.5; }},
      {"rewards not a list", [](Json& s) { s["rewards"] = Json::object(); }},
      {"reward not an object", [](Json& s) { s["rewards"].push_back(3); }},
      {"reward without role", [](Json& s) { s["rewards"][0].erase("role"); }},
      {"unparsable creation", [](Json& s) { s["rewards"][0]["created_at"] = "yesterday"; }},
      {"expiry of another kind", [](Json& s) { s["rewards"][0]["new_expiry"] = 5; }},
  };
  for (const auto& c : cases) {
    // A fresh summary for each case, so the damage done by one can't be what makes the next one
    // throw.
    Json changed = summary();
    c.change(changed);
    EXPECT_THROW(ReferralSummary::fromJson(changed), FormatError) << c.name;
  }
}

}  // namespace
}  // namespace ferrowyn::ui
