/*
 * Walks one account through a complete session on a freshly started server: sign-in, profile,
 * countries, connection config, plans, order, payment and sign-out. Each step feeds the next,
 * since the token, country code, plan id and order id all come from earlier answers. Steps whose
 * result is needed later use ASSERT, so the test stops there instead of failing again further
 * down.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tools/provider-devserver/tests/devserver_test_client.h"

namespace ferrowyn::devserver_testing {
namespace {

using nlohmann::json;

// The whole signed-in journey a client makes, in order, against the built-in fixture.
TEST(DevServerAccountJourneyTest, DemoAccountFromLoginToLogout) {
  DevServerProcess server;
  ASSERT_TRUE(server.ok()) << server.error();
  ApiClient api(server);
  // Shortens the payment delay to 200 ms before any order exists, so that the polling loop below
  // sees the order paid well within its 10 seconds.
  ASSERT_EQ(server.Control("POST", "/__control/config", R"({"order_paid_after_ms":200})"), 204);
  const std::string device = "5d6e7f80-91a2-4b3c-8d4e-5f6a7b8c9d0e";

  auto login = api.Post("/api/v1/auth/login", {{"email", kDemoEmail},
                                               {"password", kDemoPassword},
                                               {"device_id", device},
                                               {"device_name", "windows 设备"}});
  ASSERT_EQ(login.status, 200) << login.body;
  std::string token = DataOf(login)["tokens"]["access_token"];

  auto me = api.Get("/api/v1/me", token);
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(DataOf(me)["email"], kDemoEmail);

  auto countries = DataOf(api.Get("/api/v1/countries"));
  ASSERT_FALSE(countries.empty());
  std::string country = countries[0]["code"];

  auto issued =
      api.Post("/api/v1/config/issue", {{"device_id", device}, {"country_code", country}}, token);
  // The device id is the one given at login; the config is requested for that same device.
  ASSERT_EQ(issued.status, 200) << issued.body;
  EXPECT_EQ(DataOf(issued)["config"]["address"], "127.0.0.1");

  auto plans = DataOf(api.Get("/api/v1/plans"));
  ASSERT_EQ(plans.size(), 3u);
  std::string plan = plans[1]["id"];

  const json order_body = {{"plan_id", plan},
                           {"request_id", "0e9d8c7b-6a5f-4e3d-9c2b-1a0f9e8d7c6b"}};
  // The same body is sent twice, as a client does when it retries. The first call creates the
  // order (201) and the second finds it by its request_id (200), so the list holds one order, not
  // two.
  auto first = api.Post("/api/v1/orders", order_body, token);
  auto second = api.Post("/api/v1/orders", order_body, token);
  ASSERT_EQ(first.status, 201) << first.body;
  ASSERT_EQ(second.status, 200) << second.body;
  std::string id = DataOf(first)["id"];
  EXPECT_EQ(DataOf(second)["id"], id);
  EXPECT_EQ(DataOf(api.Get("/api/v1/orders", token)).size(), 1u);

  std::string status;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Starts with an empty status, so at least one request is made. The loop ends on "paid" or after
  // 10 seconds, and the check below then shows the last status seen.
  while (status != "paid" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    status = DataOf(api.Get("/api/v1/orders/" + id, token))["status"];
  }
  EXPECT_EQ(status, "paid");

  ASSERT_EQ(api.Post("/api/v1/auth/logout", json::object(), token).status, 200);
  // The token that worked at the start must be refused once the session has been signed out.
  EXPECT_EQ(api.Get("/api/v1/me", token).status, 401);
}

}  // namespace
}  // namespace ferrowyn::devserver_testing
