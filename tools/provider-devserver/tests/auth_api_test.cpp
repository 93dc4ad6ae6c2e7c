/*
 * Checks sign-in, token refresh, sign-out, registration and password reset over HTTP against a
 * running server. Every test gets its own fixture object and with it its own server process, so
 * changed passwords, new accounts and config changes do not reach the next test. Most tests sign
 * in through ApiClient, change something, and then call /api/v1/me to see which tokens are still
 * accepted. Refusals are checked by status and, in many cases, by the exact message text.
 */
#include <gtest/gtest.h>

#include "tools/provider-devserver/tests/devserver_test_client.h"

namespace ferrowyn::devserver_testing {
namespace {

using nlohmann::json;

class DevServerAuthTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a server
  // that did not start.
  void SetUp() override { ASSERT_TRUE(server_.ok()) << server_.error(); }

  // The device fields are fixed because the tests that use this body vary only the address and the
  // password.
  json LoginBody(const std::string& email, const std::string& password) {
    return {{"email", email},
            {"password", password},
            {"device_id", "dev-1"},
            {"device_name", "windows 设备"}};
  }

  // Must stay above api_: members are built in the order of declaration, and api_ is built from
  // server_.
  DevServerProcess server_;
  ApiClient api_{server_};
};

TEST_F(DevServerAuthTest, LoginAnswersUserAndTokensInsideData) {
  auto reply = api_.Post("/api/v1/auth/login", LoginBody(kDemoEmail, kDemoPassword));
  ASSERT_EQ(reply.status, 200) << reply.body;
  auto data = DataOf(reply);
  EXPECT_EQ(data["user"]["email"], kDemoEmail);
  EXPECT_TRUE(data["user"]["id"].is_string());
  EXPECT_EQ(data["user"]["status"], "active");
  EXPECT_TRUE(data["user"]["expires_at"].is_string());
  EXPECT_TRUE(data["user"]["plan_id"].is_string());
  // These three must be present as non-empty texts. ASSERT guards the get<std::string>() call,
  // which throws on a value of another type.
  for (const char* key : {"access_token", "refresh_token", "access_expires_at"}) {
    ASSERT_TRUE(data["tokens"][key].is_string()) << key;
    EXPECT_FALSE(data["tokens"][key].get<std::string>().empty()) << key;
  }
  EXPECT_NE(data["tokens"]["access_token"], data["tokens"]["refresh_token"]);
  // The trailing Z marks the expiry time as UTC.
  EXPECT_EQ(data["tokens"]["access_expires_at"].get<std::string>().back(), 'Z');
}

// A wrong password and an unknown address must give the same status and message, so the answer
// does not reveal which addresses have an account. A banned account with its right password gets
// 403 instead. The third row has a trailing blank in the password; the check after the loop shows
// that letter case in the address is not what refuses it.
TEST_F(DevServerAuthTest, LoginRefusals) {
  struct Case {
    std::string email, password;
    int status;
    std::string message;
  } cases[] = {
      {kDemoEmail, "wrong-password", 401, "invalid email or password"},
      {"nobody@ferrowyn.test", kDemoPassword, 401, "invalid email or password"},
      {"DEMO@ferrowyn.test", "FerrowynDemo1 ", 401, "invalid email or password"},
      {kBannedEmail, kBannedPassword, 403, "user is banned"},
  };
  for (const auto& c : cases) {
    auto reply = api_.Post("/api/v1/auth/login", LoginBody(c.email, c.password));
    EXPECT_EQ(reply.status, c.status) << c.email;
    EXPECT_EQ(MessageOf(reply), c.message) << c.email;
  }
  // The e-mail address is matched without regard to letter case; the password exactly.
  EXPECT_EQ(api_.Post("/api/v1/auth/login", LoginBody("Demo@Ferrowyn.TEST", kDemoPassword)).status,
            200);
}

TEST_F(DevServerAuthTest, MeNeedsAValidUnexpiredBearerToken) {
  std::string token = api_.LoginToken(kDemoEmail, kDemoPassword);
  ASSERT_FALSE(token.empty());
  auto me = api_.Get("/api/v1/me", token);
  ASSERT_EQ(me.status, 200) << me.body;
  EXPECT_EQ(DataOf(me)["email"], kDemoEmail);

  EXPECT_EQ(api_.Get("/api/v1/me").status, 401);
  // One extra character must be enough to make a good token fail.
  EXPECT_EQ(api_.Get("/api/v1/me", token + "x").status, 401);
  // Built by hand so that a token the server accepts is sent under the wrong scheme; only "Basic"
  // in place of "Bearer" can then cause the 401.
  HttpRequest basic;
  basic.target = "/api/v1/me";
  basic.headers["Authorization"] = "Basic " + token;
  auto wrong_scheme = server_.Send(basic);
  EXPECT_EQ(wrong_scheme.status, 401);
  EXPECT_FALSE(MessageOf(wrong_scheme).empty());

  // With a lifetime of 0 seconds a new access token is expired at once.
  ASSERT_EQ(server_.Control("POST", "/__control/config", R"({"access_token_ttl_s":0})"), 204);
  // The sign-in itself still succeeds and hands out a token; it is the use of that token that
  // fails.
  std::string expired = api_.LoginToken(kDemoEmail, kDemoPassword);
  ASSERT_FALSE(expired.empty());
  auto refused = api_.Get("/api/v1/me", expired);
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(MessageOf(refused), "invalid or expired token");
  // An expired token cannot sign out either, so the check for expiry is not special to /api/v1/me.
  EXPECT_EQ(api_.Post("/api/v1/auth/logout", json::object(), expired).status, 401);
  // Tokens issued before the change keep their own lifetime.
  EXPECT_EQ(api_.Get("/api/v1/me", token).status, 200);
}

// A refresh replaces both tokens. The old refresh token works once, and the old access token stops
// working with it even though its own lifetime has not run out.
TEST_F(DevServerAuthTest, RefreshRotatesThePair) {
  json tokens = api_.Login(kDemoEmail, kDemoPassword);
  std::string old_refresh = tokens["refresh_token"];
  std::string old_access = tokens["access_token"];

  auto refreshed = api_.Post("/api/v1/auth/refresh", {{"refresh_token", old_refresh}});
  ASSERT_EQ(refreshed.status, 200) << refreshed.body;
  json fresh = DataOf(refreshed)["tokens"];
  ASSERT_TRUE(fresh["access_token"].is_string());
  EXPECT_NE(fresh["access_token"], old_access);
  EXPECT_NE(fresh["refresh_token"], old_refresh);
  EXPECT_TRUE(fresh["access_expires_at"].is_string());

  // The second use of the same refresh token must fail, otherwise a copied token would stay usable
  // next to the new pair.
  auto reused = api_.Post("/api/v1/auth/refresh", {{"refresh_token", old_refresh}});
  EXPECT_EQ(reused.status, 401);
  EXPECT_FALSE(MessageOf(reused).empty());
  EXPECT_EQ(api_.Get("/api/v1/me", old_access).status, 401);
  EXPECT_EQ(api_.Get("/api/v1/me", fresh["access_token"]).status, 200);
  // The new refresh token is tried last, because using it replaces the pair again and would end
  // the access token checked just above.
  EXPECT_EQ(api_.Post("/api/v1/auth/refresh", {{"refresh_token", fresh["refresh_token"]}}).status,
            200);
}

TEST_F(DevServerAuthTest, LogoutRevokesTheSession) {
  json tokens = api_.Login(kDemoEmail, kDemoPassword);
  // A second session of the same user on another device, opened before the sign-out so that the
  // last check can show it survives.
  std::string other = api_.LoginToken(kDemoEmail, kDemoPassword, "other-device");
  auto logout = api_.Post("/api/v1/auth/logout", json::object(), tokens["access_token"]);
  ASSERT_EQ(logout.status, 200) << logout.body;
  EXPECT_EQ(api_.Get("/api/v1/me", tokens["access_token"]).status, 401);
  // Signing out twice gives 401, not 200, because the token no longer belongs to a session. The
  // refresh token of that session ends with it.
  EXPECT_EQ(api_.Post("/api/v1/auth/logout", json::object(), tokens["access_token"]).status, 401);
  EXPECT_EQ(api_.Post("/api/v1/auth/refresh", {{"refresh_token", tokens["refresh_token"]}}).status,
            401);
  // Only that session ends.
  EXPECT_EQ(api_.Get("/api/v1/me", other).status, 200);
}

TEST_F(DevServerAuthTest, RegistrationWithCode) {
  const std::string email = "new.user@ferrowyn.test";
  // Builds a complete request from the three values that vary. The referral code is the one the
  // demo account reports in its referral summary, which is why the inviter's count is checked
  // further down.
  auto body = [&](const std::string& address, const std::string& password,
                  const std::string& code) {
    return json{{"email", address},          {"password", password},
                {"verification_code", code}, {"referral_code", "5A1B2C3D4E5F6071"},
                {"device_id", "dev-9"},      {"device_name", "windows 设备"}};
  };
  // No code was requested yet.
  auto early = api_.Post("/api/v1/auth/register", body(email, "long-enough-1", "246810"));
  EXPECT_EQ(early.status, 400);
  EXPECT_EQ(MessageOf(early), "invalid or expired registration code");

  // From here on the code 246810 is valid for this address; the same code was refused just before.
  ASSERT_EQ(api_.Post("/api/v1/auth/registration-code", {{"email", email}}).status, 200);
  struct Case {
    json request;
    int status;
    std::string message;
  } refusals[] = {
      {body(email, "long-enough-1", "000000"), 400, "invalid or expired registration code"},
      {body("not-an-email", "long-enough-1", "246810"), 400, "invalid email"},
      {body(email, "short", "246810"), 400, "password must be at least 8 characters"},
      {body(email, std::string(73, 'p'), "246810"), 400, "password must be between 8 and 72 bytes"},
      {body(kDemoEmail, "long-enough-1", "246810"), 409, "email already registered"},
  };
  // None of these refusals may use up the code, since the registration after the loop needs it.
  // The last row gets 409 although no code was requested for the demo address, so a taken address
  // is reported before the code is judged. The two length rows sit just outside the allowed range:
  // "short" has 5 characters where 8 are needed, and 73 bytes is one more than 72.
  for (const auto& c : refusals) {
    auto reply = api_.Post("/api/v1/auth/register", c.request);
    EXPECT_EQ(reply.status, c.status) << c.request.dump();
    EXPECT_EQ(MessageOf(reply), c.message) << c.request.dump();
  }

  auto registered = api_.Post("/api/v1/auth/register", body(email, "long-enough-1", "246810"));
  ASSERT_EQ(registered.status, 201) << registered.body;
  auto data = DataOf(registered);
  EXPECT_EQ(data["user"]["email"], email);
  EXPECT_FALSE(data["user"].contains("expires_at"));  // never subscribed
  // Registration signs the user in directly: the returned access token works without a login call.
  // The next line checks that the chosen password works for a login as well.
  EXPECT_EQ(api_.Get("/api/v1/me", data["tokens"]["access_token"]).status, 200);
  EXPECT_FALSE(api_.LoginToken(email, "long-enough-1").empty());

  // The invitation counts for the inviter.
  auto referrals = api_.Get("/api/v1/referrals", api_.LoginToken(kDemoEmail, kDemoPassword));
  // The count includes the registration above and whatever the built-in fixture starts with, so a
  // change to the fixture's referrals changes this number.
  EXPECT_EQ(DataOf(referrals)["pending"], 3);

  // The address now has an account, so no further code is given out for it.
  auto again = api_.Post("/api/v1/auth/registration-code", {{"email", email}});
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(MessageOf(again), "email already registered");
  EXPECT_EQ(MessageOf(api_.Post("/api/v1/auth/registration-code", {{"email", "x@y"}})),
            "invalid email");
}

// The reset code 135790 is refused until forgot-password has been called for a known address. A
// wrong code and a too short password leave it usable, and a successful reset uses it up. The
// order of the steps matters, because each one relies on the state left by the one before.
TEST_F(DevServerAuthTest, PasswordReset) {
  // Taken before the reset so that the end of the test can show this session has been closed.
  std::string before = api_.LoginToken(kDemoEmail, kDemoPassword);
  auto early = api_.Post("/api/v1/auth/reset-password",
                         {{"token", "135790"}, {"password", "brand-new-pass"}});
  EXPECT_EQ(early.status, 400);
  EXPECT_EQ(MessageOf(early), "invalid or expired reset token");

  ASSERT_EQ(api_.Post("/api/v1/auth/forgot-password", {{"email", kDemoEmail}}).status, 200);
  // Unknown addresses get the same answer.
  EXPECT_EQ(api_.Post("/api/v1/auth/forgot-password", {{"email", "nobody@ferrowyn.test"}}).status,
            200);
  EXPECT_EQ(MessageOf(api_.Post("/api/v1/auth/forgot-password", {{"email", "nope"}})),
            "invalid email");
  // Asking a second time is allowed, and the code used below is still accepted afterwards.
  ASSERT_EQ(api_.Post("/api/v1/auth/forgot-password", {{"email", kDemoEmail}}).status, 200);

  auto wrong = api_.Post("/api/v1/auth/reset-password",
                         {{"token", "999999"}, {"password", "brand-new-pass"}});
  EXPECT_EQ(MessageOf(wrong), "invalid or expired reset token");
  // The code is right here, so the refusal can only come from the password.
  auto weak =
      api_.Post("/api/v1/auth/reset-password", {{"token", "135790"}, {"password", "short"}});
  EXPECT_EQ(weak.status, 400);
  EXPECT_EQ(MessageOf(weak), "password must be at least 8 characters");

  auto done = api_.Post("/api/v1/auth/reset-password",
                        {{"token", "135790"}, {"password", "brand-new-pass"}});
  ASSERT_EQ(done.status, 200) << done.body;
  // LoginToken gives an empty text when the sign-in fails, so these two lines show that the old
  // password is refused and the new one accepted.
  EXPECT_TRUE(api_.LoginToken(kDemoEmail, kDemoPassword).empty());
  EXPECT_FALSE(api_.LoginToken(kDemoEmail, "brand-new-pass").empty());
  EXPECT_EQ(api_.Get("/api/v1/me", before).status, 401);  // old sessions end with the old password
  // The code is used up.
  EXPECT_EQ(
      api_.Post("/api/v1/auth/reset-password", {{"token", "135790"}, {"password", "another-pass"}})
          .status,
      400);
}

}  // namespace
}  // namespace ferrowyn::devserver_testing
