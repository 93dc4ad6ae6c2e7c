/*
 * Fixes how server JSON becomes plans, USDT amounts and payment orders. Plans are read leniently,
 * with fallbacks for most bad members, while orders are strict and throw FormatError, since a user
 * sends money by them. Order tests start from one valid document and change a few members, so a
 * rejection can be traced to the change.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "ui/core/errors/format_error.h"
#include "ui/features/subscriptions/domain/payment_order.h"
#include "ui/features/subscriptions/domain/subscription_plan.h"
#include "ui/features/subscriptions/domain/usdt_units.h"

namespace ferrowyn::ui {
namespace {

using Json = nlohmann::ordered_json;

// Fractions are cut toward zero, so 30.9 gives 30 and -2.7 gives -2. A price that is text, a
// boolean or null becomes 0, and a missing name gets the default.
TEST(SubscriptionPlanTest, ReadsNumbersLenientlyAndDefaultsTheName) {
  const SubscriptionPlan plan = SubscriptionPlan::fromJson(
      Json::parse(R"({"id":"p1","duration_days":30.9,"price_cents":"999","currency":"USDT"})"));
  EXPECT_EQ(plan.id, "p1");
  EXPECT_EQ(plan.name, "订阅套餐");
  EXPECT_EQ(plan.durationDays, 30);
  EXPECT_EQ(plan.priceCents, 0);

  const SubscriptionPlan negative =
      SubscriptionPlan::fromJson(Json::parse(R"({"duration_days":-2.7,"price_cents":true})"));
  EXPECT_EQ(negative.id, "");
  EXPECT_EQ(negative.durationDays, -2);
  EXPECT_EQ(negative.priceCents, 0);

  // 1e300 does not fit into 64 bits, so the value is held at the largest one; a plain cast from
  // double would be undefined there.
  const SubscriptionPlan huge =
      SubscriptionPlan::fromJson(Json::parse(R"({"duration_days":1e300,"price_cents":null})"));
  EXPECT_EQ(huge.durationDays, std::numeric_limits<int64_t>::max());
}

// Currency is the strict member of a plan: a number throws, while null is accepted, as is leaving
// it out in the test above.
TEST(SubscriptionPlanTest, ACurrencyThatIsNoTextRejectsThePlan) {
  EXPECT_THROW(SubscriptionPlan::fromJson(Json::parse(R"({"id":"p","currency":5})")), FormatError);
  EXPECT_NO_THROW(SubscriptionPlan::fromJson(Json::parse(R"({"id":"p","currency":null})")));
}

// The last row is 10 to the power of 21, more than an unsigned 64-bit integer can hold, so units
// need a wider representation. Leading zeros are accepted and do not show in the result.
TEST(UsdtUnitsTest, FormatsWithSixDecimalsWithoutRounding) {
  const struct {
    const char* digits;
    const char* formatted;
  } cases[] = {
      {"5", "0.000005"},
      {"0", "0.000000"},
      {"123", "0.000123"},
      {"1234567", "1.234567"},
      {"25000000", "25.000000"},
      {"000123", "0.000123"},
      {"1000000000000000000000", "1000000000000000.000000"},
  };
  for (const auto& c : cases) {
    const auto units = UsdtUnits::fromDigits(c.digits);
    ASSERT_TRUE(units) << c.digits;
    EXPECT_EQ(formatUnits(*units), c.formatted) << c.digits;
  }
  // Just plain digits count as an amount. A sign, space, point, exponent or empty text gives no
  // value instead of a partly read number.
  for (const char* bad : {"", "-1", "1.5", " 1", "1e6", "+3"}) {
    EXPECT_FALSE(UsdtUnits::fromDigits(bad)) << bad;
  }
}

// A document that passes every check, built anew on each call so that a test can change its copy
// freely. Amounts are digit strings in millionths: 9990000 is 9.990000 USDT.
Json validOrder() {
  return Json::parse(R"({"id":"o1","plan_id":"p1","plan_name":"月度会员","status":"pending",
    "address":"TXYZ","chain_network":"MAINNET","gateway_status":"","gateway_payment_id":"",
    "payment_method":"usdt","asset":"USDT","network":"TRON","amount_units":"9990000",
    "received_units":"0","expires_at":"2026-12-16T10:00:00Z"})");
}

TEST(PaymentOrderTest, ReadsAValidOrder) {
  const PaymentOrder order = PaymentOrder::fromJson(validOrder());
  EXPECT_EQ(order.id, "o1");
  EXPECT_EQ(order.amount(), "9.990000");
  EXPECT_EQ(order.receivedAmount(), "0.000000");
  EXPECT_TRUE(order.shouldPoll());
  EXPECT_FALSE(order.isPaid());
  EXPECT_FALSE(order.isTestnet());
  EXPECT_EQ(order.expiresAt.toUTC().toString(Qt::ISODate), "2026-12-16T10:00:00Z");
}

// Two messages separate the causes: an amount that cannot be read as digits, and an order that
// breaks another rule. A zero amount is readable and so fails with the second message, while zero
// received is normal before payment. Comparisons are case-sensitive, as the USDT, usdt and PAID
// rows show.
TEST(PaymentOrderTest, FieldRules) {
  const struct {
    const char* name;
    const char* member;
    Json value;  // null here means: remove the member
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"units as a number", "amount_units", 1000000, "Invalid USDT amount."},
      {"zero amount", "amount_units", "0", "Invalid USDT payment order."},
      {"zero received", "received_units", "0", nullptr},
      {"missing received", "received_units", nullptr, "Invalid USDT amount."},
      {"missing chain network", "chain_network", nullptr, nullptr},
      {"empty chain network", "chain_network", "", nullptr},
      {"SHASTA", "chain_network", "SHASTA", "Invalid USDT payment order."},
      {"upper-case method", "payment_method", "USDT", "Invalid USDT payment order."},
      {"asset lower-case", "asset", "usdt", "Invalid USDT payment order."},
      {"other network", "network", "ETH", "Invalid USDT payment order."},
      {"unknown status", "status", "PAID", "Invalid USDT payment order."},
      {"review status", "status", "review", nullptr},
      {"empty id", "id", "", "Invalid USDT payment order."},
      {"missing plan id", "plan_id", nullptr, "Invalid USDT payment order."},
  };
  for (const auto& c : cases) {
    Json order = validOrder();
    if (c.value.is_null()) {
      order.erase(c.member);
    } else {
      order[c.member] = c.value;
    }
    if (c.error == nullptr) {
      EXPECT_NO_THROW(PaymentOrder::fromJson(order)) << c.name;
      continue;
    }
    // Catches by hand instead of using EXPECT_THROW so that the message can be compared too. An
    // exception of another type is not caught here and fails the test.
    try {
      PaymentOrder::fromJson(order);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const FormatError& e) {
      EXPECT_STREQ(e.what(), c.error) << c.name;
    }
  }
}

// Without an address there is nothing to pay to, which is acceptable while the gateway is still
// assigning one. CONFIRMING comes with a missing address only by error, so the order is refused.
TEST(PaymentOrderTest, AnEmptyAddressIsAcceptedOnlyWhileAllocating) {
  for (const char* gateway : {"ALLOCATING", "ALLOCATION_UNKNOWN"}) {
    Json order = validOrder();
    order["address"] = "";
    order["gateway_status"] = gateway;
    EXPECT_NO_THROW(PaymentOrder::fromJson(order)) << gateway;
  }
  Json confirming = validOrder();
  confirming["address"] = "";
  confirming["gateway_status"] = "CONFIRMING";
  EXPECT_THROW(PaymentOrder::fromJson(confirming), FormatError);
}

// Payment and polling follow from the status and the testnet flag from the chain network; none of
// them is a JSON member of its own.
TEST(PaymentOrderTest, DefaultsAndDerivedValues) {
  Json order = validOrder();
  order.erase("plan_name");
  order["chain_network"] = "NILE";
  order["status"] = "paid";
  const PaymentOrder read = PaymentOrder::fromJson(order);
  EXPECT_EQ(read.planName, "会员订阅");
  EXPECT_TRUE(read.isTestnet());
  EXPECT_TRUE(read.isPaid());
  EXPECT_FALSE(read.shouldPoll());
}

// A gateway payment id may be empty, as in validOrder, but not a number. The expiry has no
// default: both a missing one and text that is no date reject the order.
TEST(PaymentOrderTest, WronglyTypedMembersAndExpiriesAreRejected) {
  for (const char* member : {"address", "status", "gateway_payment_id"}) {
    Json order = validOrder();
    order[member] = 3;
    EXPECT_THROW(PaymentOrder::fromJson(order), FormatError) << member;
  }
  Json noExpiry = validOrder();
  noExpiry.erase("expires_at");
  EXPECT_THROW(PaymentOrder::fromJson(noExpiry), FormatError);
  Json badExpiry = validOrder();
  badExpiry["expires_at"] = "tomorrow";
  EXPECT_THROW(PaymentOrder::fromJson(badExpiry), FormatError);
}

}  // namespace
}  // namespace ferrowyn::ui
