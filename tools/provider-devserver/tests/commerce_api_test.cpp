/*
 * Checks plans, orders, payment, referrals, redeem codes and device binding over HTTP. Each test
 * starts its own server and signs in as the demo user; tests that need an expired or a full
 * account sign in again and pass that token along. Payment is driven through the control surface,
 * either by a short delay or by an explicit pay call, and its effect is read back from the order
 * and from /api/v1/me. Counts and dates rely on the built-in fixture, so a change there can change
 * what is expected here.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "tools/provider-devserver/tests/devserver_test_client.h"

namespace ferrowyn::devserver_testing {
namespace {

using nlohmann::json;

class DevServerCommerceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << server_.error();
    token_ = api_.LoginToken(kDemoEmail, kDemoPassword);
    ASSERT_FALSE(token_.empty());
  }

  // An empty token stands for the demo user's token_, so this helper cannot send an order without
  // a token. The refusal test passes a wrong token instead.
  HttpReply CreateOrder(const std::string& plan_id, const std::string& request_id,
                        const std::string& token = "") {
    return api_.Post("/api/v1/orders", {{"plan_id", plan_id}, {"request_id", request_id}},
                     token.empty() ? token_ : token);
  }

  // Polls the order until its status differs from "pending" or the time is up.
  std::string WaitForSettled(const std::string& id, const std::string& token) {
    // Gives up after 10 seconds and then returns the last status seen, "pending", so a caller
    // comparing with "paid" fails with a readable value instead of hanging.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string status;
    while (std::chrono::steady_clock::now() < deadline) {
      status = DataOf(api_.Get("/api/v1/orders/" + id, token))["status"];
      // Leaves on any other status, not only "paid", so an order that ends differently is reported
      // at once.
      if (status != "pending") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return status;
  }

  DevServerProcess server_;
  ApiClient api_{server_};
  std::string token_;
};

TEST_F(DevServerCommerceTest, PlansList) {
  auto reply = api_.Get("/api/v1/plans");
  ASSERT_EQ(reply.status, 200);
  auto plans = DataOf(reply);
  ASSERT_EQ(plans.size(), 3u);
  for (const auto& plan : plans) {
    EXPECT_TRUE(plan["id"].is_string());
    EXPECT_TRUE(plan["name"].is_string());
    // Days, cents and device limits must be JSON integers; a text such as "30" or a fraction would
    // fail.
    EXPECT_TRUE(plan["duration_days"].is_number_integer());
    EXPECT_TRUE(plan["price_cents"].is_number_integer());
    EXPECT_EQ(plan["currency"], "USDT");
    EXPECT_TRUE(plan["max_devices"].is_number_integer());
  }
}

TEST_F(DevServerCommerceTest, OrderHasTheFieldsTheClientChecks) {
  auto reply = CreateOrder("plan-month", "7e0a2f4c-9d1b-4c3e-8f5a-6b7c8d9e0f1a");
  ASSERT_EQ(reply.status, 201) << reply.body;
  auto order = DataOf(reply);
  // get<std::string>() throws when the id is not a text, so this line checks the type as well as
  // the content.
  EXPECT_FALSE(order["id"].get<std::string>().empty());
  EXPECT_EQ(order["plan_id"], "plan-month");
  EXPECT_EQ(order["plan_name"], "1个月");
  EXPECT_EQ(order["status"], "pending");
  EXPECT_EQ(order["payment_method"], "usdt");
  EXPECT_EQ(order["asset"], "USDT");
  EXPECT_EQ(order["network"], "TRON");
  EXPECT_EQ(order["chain_network"], "NILE");
  EXPECT_TRUE(std::regex_match(order["address"].get<std::string>(),
                               std::regex("^T[1-9A-HJ-NP-Za-km-z]{33}$")));
  // 599 cents are 5.99 USDT, 5990000 units, sent as a text of digits.
  EXPECT_EQ(order["amount_units"], "5990000");
  // A new order has received nothing yet. It is sent as a text of digits, like the amount.
  EXPECT_EQ(order["received_units"], "0");
  EXPECT_TRUE(order["expires_at"].is_string());
}

// The request id makes order creation repeatable: the same id and plan give back the existing
// order with 200 instead of 201. The id counts per user, so two users may send the same one.
TEST_F(DevServerCommerceTest, SameRequestIdGivesOneOrder) {
  const std::string request_id = "2b8c1a7e-3f4d-4e5a-9b6c-7d8e9f0a1b2c";
  auto first = CreateOrder("plan-month", request_id);
  auto second = CreateOrder("plan-month", request_id);
  ASSERT_EQ(first.status, 201);
  ASSERT_EQ(second.status, 200);
  EXPECT_EQ(DataOf(first)["id"], DataOf(second)["id"]);
  auto list = DataOf(api_.Get("/api/v1/orders", token_));
  ASSERT_EQ(list.size(), 1u);

  // The same id with another plan is refused; answering with the monthly order would hide that the
  // client asked for something else.
  auto conflict = CreateOrder("plan-week", request_id);
  EXPECT_EQ(conflict.status, 409);
  EXPECT_EQ(MessageOf(conflict), "payment request conflicts with existing order");

  // Another user's identical request id is that user's own order.
  std::string other = api_.LoginToken(kExpiredEmail, kExpiredPassword);
  auto theirs = CreateOrder("plan-month", request_id, other);
  ASSERT_EQ(theirs.status, 201);
  EXPECT_NE(DataOf(theirs)["id"], DataOf(first)["id"]);
  // Another user's order looks like one that does not exist: 404 and not 403, so the answer does
  // not confirm the id.
  EXPECT_EQ(api_.Get("/api/v1/orders/" + DataOf(theirs)["id"].get<std::string>(), token_).status,
            404);

  ASSERT_EQ(CreateOrder("plan-week", "another-request").status, 201);
  list = DataOf(api_.Get("/api/v1/orders", token_));
  // Two orders and not more: neither the refused request nor the other user's order has been added
  // to this list.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["plan_id"], "plan-week");  // newest first
}

TEST_F(DevServerCommerceTest, OrderRefusals) {
  auto unknown_plan = CreateOrder("plan-nope", "r-1");
  EXPECT_EQ(unknown_plan.status, 400);
  EXPECT_EQ(MessageOf(unknown_plan), "plan is not active");
  // A missing, empty or wrongly typed field gets the same message in each case. An unknown plan,
  // checked above, has its own message.
  for (const json& body :
       {json{{"plan_id", "plan-month"}}, json{{"plan_id", "plan-month"}, {"request_id", ""}},
        json{{"plan_id", 5}, {"request_id", "r-2"}}, json{{"request_id", "r-3"}}}) {
    auto reply = api_.Post("/api/v1/orders", body, token_);
    EXPECT_EQ(reply.status, 400) << body.dump();
    EXPECT_EQ(MessageOf(reply), "invalid payment request") << body.dump();
  }
  EXPECT_EQ(CreateOrder("plan-month", "r-4", "not-a-token").status, 401);
  EXPECT_EQ(api_.Get("/api/v1/orders/ord_missing", token_).status, 404);
}

TEST_F(DevServerCommerceTest, OrderBecomesPaidAfterTheDelayAndExtendsTheMembership) {
  // Set before the order is created. 300 ms is long enough to see the order pending and short
  // enough for the polling in WaitForSettled.
  ASSERT_EQ(server_.Control("POST", "/__control/config", R"({"order_paid_after_ms":300})"), 204);
  std::string token = api_.LoginToken(kExpiredEmail, kExpiredPassword);
  // Returns only the status, so the same call can be made before and after the payment: 402 while
  // the membership has run out, 200 once it is paid.
  auto issue = [&] {
    return api_
        .Post("/api/v1/config/issue", {{"device_id", "dev-e"}, {"country_code", "HK"}}, token)
        .status;
  };
  ASSERT_EQ(issue(), 402);

  auto created = CreateOrder("plan-quarter", "req-paid-later", token);
  ASSERT_EQ(created.status, 201);
  // Reads the answer of the creating call and not a new request, so the payment delay cannot run
  // out in between.
  EXPECT_EQ(DataOf(created)["status"], "pending");
  std::string id = DataOf(created)["id"];
  ASSERT_EQ(WaitForSettled(id, token), "paid");

  auto order = DataOf(api_.Get("/api/v1/orders/" + id, token));
  // Paid in full: the received units, "0" on a new order, now equal the amount.
  EXPECT_EQ(order["received_units"], order["amount_units"]);
  auto me = DataOf(api_.Get("/api/v1/me", token));
  EXPECT_EQ(me["status"], "active");
  EXPECT_EQ(me["plan_id"], "plan-quarter");
  EXPECT_EQ(issue(), 200);
}

TEST_F(DevServerCommerceTest, ControlCallPaysAnOrder) {
  // With -1 the order is expected to stay pending by itself, so the "paid" seen below comes from
  // the control call alone.
  ASSERT_EQ(server_.Control("POST", "/__control/config", R"({"order_paid_after_ms":-1})"), 204);
  // Kept to show that the payment moves the expiry date of a membership that is still running.
  std::string before = DataOf(api_.Get("/api/v1/me", token_))["expires_at"];
  auto created = CreateOrder("plan-month", "req-manual");
  std::string id = DataOf(created)["id"];
  EXPECT_EQ(DataOf(api_.Get("/api/v1/orders/" + id, token_))["status"], "pending");

  EXPECT_EQ(server_.Control("POST", "/__control/orders/" + id + "/pay"), 204);
  EXPECT_EQ(DataOf(api_.Get("/api/v1/orders/" + id, token_))["status"], "paid");
  // ISO 8601 UTC texts of equal length compare in time order.
  std::string after = DataOf(api_.Get("/api/v1/me", token_))["expires_at"];
  EXPECT_GT(after, before);
  // Paying twice changes nothing.
  EXPECT_EQ(server_.Control("POST", "/__control/orders/" + id + "/pay"), 204);
  // The second pay call also answers 204 but must not add the plan's days again.
  EXPECT_EQ(DataOf(api_.Get("/api/v1/me", token_))["expires_at"], after);
  EXPECT_EQ(server_.Control("POST", "/__control/orders/ord_unknown/pay"), 404);
}

TEST_F(DevServerCommerceTest, ReferralSummary) {
  auto reply = api_.Get("/api/v1/referrals", token_);
  ASSERT_EQ(reply.status, 200);
  auto summary = DataOf(reply);
  EXPECT_EQ(summary["code"], "5A1B2C3D4E5F6071");
  // The values depend on the fixture, so only their type is checked here.
  for (const char* key : {"pending", "qualified", "rewarded", "total_days", "monthly_days",
                          "monthly_limit", "inviter_days", "invitee_days"}) {
    EXPECT_TRUE(summary[key].is_number_integer()) << key;
  }
  ASSERT_EQ(summary["rewards"].size(), 2u);
  EXPECT_EQ(summary["rewards"][0]["role"], "inviter");
  EXPECT_TRUE(summary["rewards"][0]["created_at"].is_string());
  EXPECT_TRUE(summary["rewards"][0]["new_expiry"].is_string());
  // A reward without a new expiry leaves the key out instead of sending null, so a client has to
  // test for its presence.
  EXPECT_FALSE(summary["rewards"][1].contains("new_expiry"));
  EXPECT_EQ(api_.Get("/api/v1/referrals").status, 401);
}

// Goes through the ways a code can be refused. All of them give the same message, so a client
// cannot tell a used code from one that does not exist.
TEST_F(DevServerCommerceTest, RedeemCodes) {
  std::string before = DataOf(api_.Get("/api/v1/me", token_))["expires_at"];
  // Sent in lower case on purpose. The same code in capitals is refused below as already used by
  // this account, so letter case does not make it a different code.
  auto applied = api_.Post("/api/v1/redeem/apply", {{"code", "ferro-month-30"}}, token_);
  ASSERT_EQ(applied.status, 200) << applied.body;
  auto result = DataOf(applied);
  EXPECT_EQ(result["plan_name"], "1个月");
  EXPECT_EQ(result["plan_id"], "plan-month");
  EXPECT_GT(result["expires_at"].get<std::string>(), before);

  std::string full = api_.LoginToken(kFullEmail, kFullPassword);
  // Another account takes the single use of this code, which is why the demo user is refused it in
  // the table below although that user has never redeemed it.
  ASSERT_EQ(api_.Post("/api/v1/redeem/apply", {{"code", "FERRO-WEEK-7"}}, full).status, 200);
  struct Case {
    std::string code, token;
  } unavailable[] = {
      {"FERRO-MONTH-30", token_},  // once per account
      {"FERRO-WEEK-7", token_},    // its only use is gone
      {"NO-SUCH-CODE", token_},
  };
  for (const auto& c : unavailable) {
    auto reply = api_.Post("/api/v1/redeem/apply", {{"code", c.code}}, c.token);
    EXPECT_EQ(reply.status, 400) << c.code;
    EXPECT_EQ(MessageOf(reply), "redeem code is unavailable") << c.code;
  }
  // Without a token the answer is 401, even for a code that this test has already used.
  EXPECT_EQ(api_.Post("/api/v1/redeem/apply", {{"code", "FERRO-MONTH-30"}}).status, 401);
}

TEST_F(DevServerCommerceTest, FreeWeekOncePerAccount) {
  // The expired account is used so that the change of status to "active" can be seen after the
  // claim.
  std::string token = api_.LoginToken(kExpiredEmail, kExpiredPassword);
  auto first = api_.Post("/api/v1/redeem/free-week", json::object(), token);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(DataOf(first)["plan_name"], "1周");
  EXPECT_TRUE(DataOf(first)["expires_at"].is_string());
  EXPECT_EQ(DataOf(api_.Get("/api/v1/me", token))["status"], "active");

  auto second = api_.Post("/api/v1/redeem/free-week", json::object(), token);
  // A repeated claim gives 409 with its own message, unlike a repeated redeem code, which gives
  // 400.
  EXPECT_EQ(second.status, 409);
  EXPECT_EQ(MessageOf(second), "free week redeem code already claimed");
}

TEST_F(DevServerCommerceTest, DevicesBindListAndRemove) {
  const std::string laptop = "3f0c1a52-7d4e-4b8a-9c61-0a2b3c4d5e6f";  // bound in the fixture
  const std::string here = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
  // The sign-in carries the id of the new device. The server uses it later to mark that device as
  // the current one in the list.
  std::string token = api_.LoginToken(kDemoEmail, kDemoPassword, here);
  auto bound = api_.Post("/api/v1/devices/current",
                         {{"device_id", here}, {"device_name", "windows 设备"}}, token);
  // 201 stands for a new binding, so signing in alone had not bound the device. Binding it again
  // further down gives 200.
  ASSERT_EQ(bound.status, 201) << bound.body;

  auto listed = api_.Get("/api/v1/devices", token);
  ASSERT_EQ(listed.status, 200);
  auto snapshot = DataOf(listed);
  EXPECT_EQ(snapshot["max_devices"], 3);
  ASSERT_EQ(snapshot["devices"].size(), 2u);
  // The device from the fixture comes first and the one bound just now second; the checks by index
  // rely on this order.
  EXPECT_EQ(snapshot["devices"][0]["device_id"], laptop);
  EXPECT_EQ(snapshot["devices"][0]["is_current"], false);
  EXPECT_EQ(snapshot["devices"][1]["device_id"], here);
  EXPECT_EQ(snapshot["devices"][1]["is_current"], true);
  EXPECT_EQ(snapshot["devices"][1]["removal_pending"], false);
  EXPECT_TRUE(snapshot["devices"][1]["created_at"].is_string());
  EXPECT_TRUE(snapshot["devices"][1]["last_seen_at"].is_string());

  // Binding again is harmless.
  EXPECT_EQ(api_.Post("/api/v1/devices/current", {{"device_id", here}}, token).status, 200);

  // Signed in before the removal, so that there is a session on the laptop for the removal to end.
  std::string laptop_session = api_.LoginToken(kDemoEmail, kDemoPassword, laptop);
  ASSERT_EQ(api_.Delete("/api/v1/devices/" + laptop, token).status, 200);
  EXPECT_EQ(DataOf(api_.Get("/api/v1/devices", token))["devices"].size(), 1u);
  EXPECT_EQ(api_.Get("/api/v1/me", laptop_session).status, 401);  // its sign-in ended
  EXPECT_EQ(api_.Get("/api/v1/me", token).status, 200);
  // Removing it a second time gives 404, since the device is no longer bound.
  EXPECT_EQ(api_.Delete("/api/v1/devices/" + laptop, token).status, 404);
  EXPECT_EQ(api_.Get("/api/v1/devices").status, 401);
}

// A full account is not an error for this call: it answers 200 with bound set to false, and a
// client has to read that field to learn that the device was not added.
TEST_F(DevServerCommerceTest, FullAccountStillAnswersBindCurrent) {
  std::string token = api_.LoginToken(kFullEmail, kFullPassword, "new-device");
  auto bound = api_.Post("/api/v1/devices/current",
                         {{"device_id", "new-device"}, {"device_name", "x"}}, token);
  ASSERT_EQ(bound.status, 200);
  EXPECT_EQ(DataOf(bound)["bound"], false);
  auto snapshot = DataOf(api_.Get("/api/v1/devices", token));
  EXPECT_EQ(snapshot["max_devices"], 1);
  // Still one device with a limit of one, so the refused device has not pushed out the existing
  // one or been added beyond the limit.
  EXPECT_EQ(snapshot["devices"].size(), 1u);
}

}  // namespace
}  // namespace ferrowyn::devserver_testing
