/*
 * Sends broken, unauthorised, oversized and non-HTTP input to the server and checks that it
 * answers with a proper refusal and keeps running. Three routes are used: ApiClient for ordinary
 * calls and raw bodies, the server's Send for requests with a chosen method, and RawExchange for
 * bytes that are not a well-formed request. Several tests end with a normal call to prove that the
 * server still works.
 */
#include <gtest/gtest.h>

#include "tools/provider-devserver/tests/devserver_test_client.h"

namespace ferrowyn::devserver_testing {
namespace {

class DevServerBadInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << server_.error();
    // Signing in here also proves that the server answers good input before a test sends bad
    // input.
    token_ = api_.LoginToken(kDemoEmail, kDemoPassword);
    ASSERT_FALSE(token_.empty());
  }

  DevServerProcess server_;
  ApiClient api_{server_};
  std::string token_;
};

// Covers bodies that are not JSON, JSON that is not an object, missing fields and fields of the
// wrong type. The rows marked true are sent with a good token, because without one the answer
// would be 401 and the body would not be tested.
TEST_F(DevServerBadInputTest, MalformedBodiesGet400WithAMessage) {
  struct Case {
    const char* path;
    const char* body;
    bool signed_in;
  } cases[] = {
      {"/api/v1/auth/login", "{", false},
      {"/api/v1/auth/login", "[]", false},
      {"/api/v1/auth/login", "", false},
      {"/api/v1/auth/login", R"({"email":"demo@ferrowyn.test"})", false},
      {"/api/v1/auth/login", R"({"email":5,"password":"x","device_id":"d"})", false},
      {"/api/v1/auth/login", R"({"email":"demo@ferrowyn.test","password":"FerrowynDemo1"})", false},
      {"/api/v1/auth/register", R"({"email":"a@b.cd","password":"long-enough"})", false},
      {"/api/v1/auth/registration-code", R"({"email":null})", false},
      {"/api/v1/auth/refresh", R"({"refresh_token":["x"]})", false},
      {"/api/v1/auth/refresh", "not json at all", false},
      {"/api/v1/auth/forgot-password", "{}", false},
      {"/api/v1/auth/reset-password", R"({"token":"135790"})", false},
      {"/api/v1/analytics/events", R"({"visitor_id":1,"name":"x"})", false},
      {"/api/v1/config/issue", R"({"device_id":"d"})", true},
      {"/api/v1/config/issue", R"({"device_id":"d","country_code":7})", true},
      {"/api/v1/config/issue", "\xff\xfe", true},
      {"/api/v1/orders", R"({"plan_id":"plan-month","request_id":5})", true},
      {"/api/v1/orders", "{\"plan_id\":", true},
      {"/api/v1/redeem/apply", "{}", true},
      {"/api/v1/redeem/apply", R"({"code":true})", true},
      {"/api/v1/redeem/free-week", "[1]", true},
      {"/api/v1/devices/current", R"({"device_name":"x"})", true},
      {"/api/v1/devices/current", R"({"device_id":"d","device_name":3})", true},
  };
  for (const auto& c : cases) {
    auto reply = api_.PostRaw(c.path, c.body, c.signed_in ? token_ : "");
    EXPECT_EQ(reply.status, 400) << c.path << " " << c.body;
    EXPECT_FALSE(MessageOf(reply).empty()) << c.path << " " << c.body << " -> " << reply.body;
  }
  // The remaining checks fix the exact wording for three stages: the body is no object, a field is
  // missing, a field has the wrong type. Email is reported first even when other fields are
  // missing too.
  EXPECT_EQ(MessageOf(api_.PostRaw("/api/v1/auth/login", "{")),
            "request body must be a JSON object");
  EXPECT_EQ(MessageOf(api_.PostRaw("/api/v1/auth/login", R"({"password":"x"})")),
            "email is required");
  EXPECT_EQ(MessageOf(api_.PostRaw("/api/v1/auth/login", R"({"email":1})")),
            "email must be a text");
}

// The token is checked before the body and before the object in the path. "{}" for redeem/apply is
// a 400 when signed in but a 401 here, and the order or device named "x" gives 401, not 404.
TEST_F(DevServerBadInputTest, SignedInCallsWithoutTokenGet401WithAMessage) {
  struct Case {
    const char* method;
    const char* path;
  } cases[] = {
      {"GET", "/api/v1/me"},
      {"POST", "/api/v1/auth/logout"},
      {"POST", "/api/v1/config/issue"},
      {"POST", "/api/v1/orders"},
      {"GET", "/api/v1/orders"},
      {"GET", "/api/v1/orders/x"},
      {"GET", "/api/v1/referrals"},
      {"POST", "/api/v1/redeem/apply"},
      {"POST", "/api/v1/redeem/free-week"},
      {"GET", "/api/v1/devices"},
      {"POST", "/api/v1/devices/current"},
      {"DELETE", "/api/v1/devices/x"},
      {"POST", "/api/v1/analytics/client-events"},
  };
  for (const auto& c : cases) {
    HttpRequest request;
    request.method = c.method;
    request.target = c.path;
    // The std::string on the right makes this compare the characters; two const char* would
    // compare addresses.
    request.body = c.method == std::string("POST") ? "{}" : "";
    auto reply = server_.Send(request);
    EXPECT_EQ(reply.status, 401) << c.method << " " << c.path;
    EXPECT_FALSE(MessageOf(reply).empty()) << c.method << " " << c.path;
  }
}

TEST_F(DevServerBadInputTest, UnknownPathsAnswer404) {
  auto reply = api_.Get("/api/v1/nothing-here");
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(MessageOf(reply), "not found");
  // A known path with a method it does not serve gets 404 as well, not 405.
  EXPECT_EQ(api_.PostRaw("/api/v1/plans", "{}").status, 404);
}

TEST_F(DevServerBadInputTest, GarbageOnTheWireDoesNotStopTheServer) {
  // The last entry announces a body of 99999999999 bytes, more than 32 bits can hold, and sends a
  // single one.
  for (const char* garbage :
       {"\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03 not http\r\n\r\n", "GET\r\n\r\n",
        "POST /api/v1/auth/login HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n{"}) {
    std::string answer = RawExchange(server_.port(), garbage, /*close_sending_side=*/true);
    // An error answer and no answer at all are both accepted; only a success status is ruled out.
    EXPECT_EQ(answer.find("HTTP/1.1 2"), std::string::npos) << answer;
  }
  // The token from SetUp still works, so the same process is running with its sessions intact.
  EXPECT_EQ(api_.Get("/api/v1/me", token_).status, 200);
}

TEST_F(DevServerBadInputTest, PostWithoutContentLengthHasAnEmptyBody) {
  // As curl -X POST sends it: no Content-Length, no Transfer-Encoding, connection kept open.
  std::string answer = RawExchange(server_.port(),
                                   "POST /api/v1/auth/logout HTTP/1.1\r\nHost: x\r\n"
                                   "Authorization: Bearer " +
                                       token_ + "\r\nConnection: close\r\n\r\n",
                                   /*close_sending_side=*/false);
  // rfind with position 0 looks at the start only, so this tests that the answer begins with the
  // status line. The 401 on the next line shows that the sign-out really took effect.
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_EQ(api_.Get("/api/v1/me", token_).status, 401);
}

TEST_F(DevServerBadInputTest, OversizedBodyIsRefused) {
  // 2 << 20 is 2097152 bytes, or 2 MiB. The 413 shows that size is judged before content, since
  // the text is not valid JSON either and would otherwise give 400.
  auto reply = api_.PostRaw("/api/v1/auth/login", std::string(2 << 20, 'a'));
  EXPECT_EQ(reply.status, 413);
  EXPECT_EQ(api_.Get("/api/v1/plans").status, 200);
}

}  // namespace
}  // namespace ferrowyn::devserver_testing
