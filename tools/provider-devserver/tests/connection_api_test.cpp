/*
 * Checks, over HTTP against a running dev server, the country list, the issuing of connection
 * profiles, analytics events, the release manifest and the download pages. The fixture class owns
 * a server process and a client that refers to it; gtest builds a new fixture object per test, so
 * a device bound or a release set in one test is unknown to the next. Tests sign in through
 * LoginToken, hand the token to Issue or the client, and read replies through DataOf, BodyOf and
 * MessageOf.
 */
#include <gtest/gtest.h>

#include <regex>

#include "tools/provider-devserver/tests/devserver_test_client.h"

namespace ferrowyn::devserver_testing {
namespace {

using nlohmann::json;

class DevServerConnectionTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so the tests can take a started
  // server for granted.
  void SetUp() override { ASSERT_TRUE(server_.ok()) << server_.error(); }

  // An empty token sends the request with no Authorization header, which the 401 cases rely on.
  HttpReply Issue(const std::string& token, const std::string& device_id,
                  const std::string& country) {
    return api_.Post("/api/v1/config/issue", {{"device_id", device_id}, {"country_code", country}},
                     token);
  }

  // Must stay above api_: members are built in declaration order, and api_ keeps a reference to
  // the server.
  DevServerProcess server_;
  ApiClient api_{server_};
};

TEST_F(DevServerConnectionTest, CountriesList) {
  auto reply = api_.Get("/api/v1/countries");
  ASSERT_EQ(reply.status, 200);
  auto countries = DataOf(reply);
  std::vector<std::string> codes;
  for (const auto& country : countries) {
    codes.push_back(country["code"]);
    EXPECT_TRUE(country["name"].is_string());
    EXPECT_TRUE(country["flag_emoji"].is_string());
    EXPECT_TRUE(country["premium_only"].is_boolean());
    EXPECT_TRUE(country["online_count"].is_number_integer());
  }
  // Compares order as well as content, so moving a country in the fixture fails here.
  EXPECT_EQ(codes, (std::vector<std::string>{"HK", "SG", "US", "JP", "TW"}));
}

TEST_F(DevServerConnectionTest, IssuedProfileIsOneTheEngineAccepts) {
  const std::string device = "c0ffee00-1111-4222-8333-444455556666";
  std::string token = api_.LoginToken(kDemoEmail, kDemoPassword, device);
  // Lower case on purpose: the list gives "HK", and issuing has to accept either case.
  auto reply = Issue(token, device, "hk");
  ASSERT_EQ(reply.status, 200) << reply.body;
  auto data = DataOf(reply);
  EXPECT_FALSE(data["peer_id"].get<std::string>().empty());
  auto config = data["config"];
  EXPECT_EQ(config["address"], "127.0.0.1");
  // Fatal, because get<int>() below throws on a value that is not a number.
  ASSERT_TRUE(config["port"].is_number_integer());
  EXPECT_GE(config["port"].get<int>(), 1);
  EXPECT_LE(config["port"].get<int>(), 65535);
  // The fixed 4 is the version digit of a random UUID and [89ab] its variant digit; upper-case
  // digits are refused.
  EXPECT_TRUE(std::regex_match(
      config["uuid"].get<std::string>(),
      std::regex("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")));
  // 32 bytes in unpadded base64url take 43 characters: 42 carry 252 bits and the last one the
  // remaining 4. Its two low bits are zero, which leaves just the 16 letters of the second class.
  EXPECT_TRUE(std::regex_match(config["public_key"].get<std::string>(),
                               std::regex("^[A-Za-z0-9_-]{42}[AEIMQUYcgkosw048]$")));
  // Whole bytes in hex, eight at most: "" and "ab" match, "abc" does not.
  EXPECT_TRUE(std::regex_match(config["short_id"].get<std::string>(),
                               std::regex("^(?:[0-9a-fA-F]{2}){0,8}$")));
  EXPECT_FALSE(config["sni"].get<std::string>().empty());
  EXPECT_EQ(config["flow"], "xtls-rprx-vision");
  EXPECT_EQ(config["network"], "tcp");
  EXPECT_EQ(config["security"], "reality");
  EXPECT_EQ(config["encryption"], "none");
  EXPECT_EQ(config["fingerprint"], "chrome");

  // The same installation keeps its credentials and is now bound.
  auto again = DataOf(Issue(token, device, "US"));
  EXPECT_EQ(again["peer_id"], data["peer_id"]);
  EXPECT_EQ(again["config"]["uuid"], config["uuid"]);
  auto devices = DataOf(api_.Get("/api/v1/devices", token))["devices"];
  // Two issues for one device must not add two entries: the list holds two devices, and this one
  // is second.
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[1]["device_id"], device);
}

TEST_F(DevServerConnectionTest, IssueRefusals) {
  // Signing in still works without a membership; the refusal comes when a profile is asked for.
  std::string expired = api_.LoginToken(kExpiredEmail, kExpiredPassword);
  auto no_membership = Issue(expired, "dev-x", "HK");
  EXPECT_EQ(no_membership.status, 402);
  EXPECT_EQ(MessageOf(no_membership), "subscription is not active");

  // Signing in from a new device is not held against the limit. Were it refused, the token would
  // be empty and the next call would give 401, not 403.
  std::string full = api_.LoginToken(kFullEmail, kFullPassword, "dev-new");
  auto over_limit = Issue(full, "dev-new", "HK");
  EXPECT_EQ(over_limit.status, 403);
  EXPECT_EQ(MessageOf(over_limit), "device limit reached");
  EXPECT_EQ(Issue(full, kFullBoundDevice, "HK").status, 200);  // the bound device still connects

  std::string demo = api_.LoginToken(kDemoEmail, kDemoPassword);
  auto unknown_country = Issue(demo, "dev-y", "ZZ");
  EXPECT_EQ(unknown_country.status, 404);
  EXPECT_FALSE(MessageOf(unknown_country).empty());
  // No Authorization header at all, then one with an unknown token: both count as not signed in.
  EXPECT_EQ(Issue("", "dev-y", "HK").status, 401);
  EXPECT_EQ(Issue("bogus", "dev-y", "HK").status, 401);
}

TEST_F(DevServerConnectionTest, RemovingADeviceFreesItsSlot) {
  std::string full = api_.LoginToken(kFullEmail, kFullPassword, "dev-new");
  // Shows the account is full beforehand; without this step the 200 at the end would not prove
  // that the removal freed anything.
  ASSERT_EQ(Issue(full, "dev-new", "SG").status, 403);
  ASSERT_EQ(api_.Delete(std::string("/api/v1/devices/") + kFullBoundDevice, full).status, 200);
  EXPECT_EQ(Issue(full, "dev-new", "SG").status, 200);
}

TEST_F(DevServerConnectionTest, AnalyticsEvents) {
  json event = {{"visitor_id", "5f2b7a44-0c1d-4e2f-9a3b-4c5d6e7f8091"},
                {"name", "app_open"},
                {"channel", "client"},
                {"platform", "windows"},
                {"version", "0.1.19"},
                {"page", "app"}};
  // The same event is taken here without a token but refused by client-events until the call
  // carries one.
  EXPECT_EQ(api_.Post("/api/v1/analytics/events", event).status, 200);
  EXPECT_EQ(api_.Post("/api/v1/analytics/client-events", event).status, 401);
  std::string token = api_.LoginToken(kDemoEmail, kDemoPassword);
  event["name"] = "connection_success";
  EXPECT_EQ(api_.Post("/api/v1/analytics/client-events", event, token).status, 200);
  auto missing_name = api_.Post("/api/v1/analytics/events", {{"visitor_id", "v"}});
  EXPECT_EQ(missing_name.status, 400);
  EXPECT_EQ(MessageOf(missing_name), "name is required");
}

TEST_F(DevServerConnectionTest, ReleaseManifestIsValidAndSettable) {
  // A failed ASSERT inside the lambda returns from the lambda alone, so the test goes on to its
  // next steps.
  auto check = [&](const std::string& version, int build) {
    auto reply = api_.Get("/releases/windows/latest.json");
    ASSERT_EQ(reply.status, 200);
    auto manifest = BodyOf(reply);
    EXPECT_EQ(manifest["schemaVersion"], 1);
    EXPECT_EQ(manifest["platform"], "windows");
    EXPECT_EQ(manifest["applicationId"], "win.ferrowyn.client");
    EXPECT_EQ(manifest["versionCode"], build);
    EXPECT_EQ(manifest["versionName"], version);
    EXPECT_GT(manifest["sizeBytes"].get<int64_t>(), 0);
    EXPECT_TRUE(
        std::regex_match(manifest["sha256"].get<std::string>(), std::regex("^[a-f0-9]{64}$")));
    ASSERT_TRUE(manifest["releaseNotes"].is_array());
    EXPECT_LE(manifest["releaseNotes"].size(), 20u);
    // The URL is derived from the version: "1.2.3" has to give ferrowyn-windows-1.2.3.exe.
    EXPECT_EQ(manifest["downloadUrl"],
              "https://127.0.0.1/releases/windows/ferrowyn-windows-" + version + ".exe");
    EXPECT_LE(reply.body.size(), 32768u);
  };
  check("1.0.0", 1);
  ASSERT_EQ(server_.Control("POST", "/__control/config",
                            R"({"release_version":"1.2.3","release_build":21})"),
            204);
  check("1.2.3", 21);
  // The version ends up in the download URL, where a "?" would begin a query.
  EXPECT_EQ(server_.Control("POST", "/__control/config", R"({"release_version":"1.2.3?x"})"), 400);
  EXPECT_EQ(server_.Control("POST", "/__control/config", R"({"release_build":0})"), 400);
  // The two refused settings must leave the earlier accepted ones in force.
  check("1.2.3", 21);
}

TEST_F(DevServerConnectionTest, DownloadPages) {
  for (const char* path : {"/", "/en", "/en/"}) {
    auto reply = api_.Get(path);
    EXPECT_EQ(reply.status, 200) << path;
    EXPECT_NE(reply.body.find("id=\"download\""), std::string::npos) << path;
  }
}

}  // namespace
}  // namespace ferrowyn::devserver_testing
