/*
 * Runs VpnRepository over real HTTP against a DevServer, with a FakeClock for its deadline. SetUp
 * fetches a token and then clears the request log, so each test counts its own requests only. A
 * test scripts the answer for the issue path, makes the call and checks the profile, the request
 * as sent or the error. Refusals and network failures arrive as AppException, while unusable
 * success bodies throw other types.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ui/core/errors/app_exception.h"
#include "ui/core/errors/format_error.h"
#include "ui/core/network/http_errors.h"
#include "ui/core/testing/app_failure.h"
#include "ui/core/testing/dev_server.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_clock.h"
#include "ui/features/vpn/data/vpn_repository.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;
using testing::appFailureOf;
using testing::DevServer;
using testing::FakeClock;
using testing::pumpUntil;
using testing::runTask;

const std::string kIssue = "/api/v1/config/issue";

class VpnRepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
    // server or a token.
    ASSERT_TRUE(server.ok()) << server.error();
    token = QString::fromStdString(server.demoAccessToken());
    ASSERT_FALSE(token.isEmpty());
    server.clearRequestLog();
  }

  AppException failureOf(QString countryCode = "HK") {
    return appFailureOf(repository.issueConfig(token, countryCode, "device-1"));
  }

  DevServer server;
  FakeClock clock;
  // Declared after the server and the clock, because its initializer uses both.
  VpnRepository repository{clock, server.baseUrl()};
  QString token;
};

TEST_F(VpnRepositoryTest, IssuesAProfileWithTheRequestInItsFixedForm) {
  const IssuedConfig issued = runTask(repository.issueConfig(token, "HK", "device-1"));
  EXPECT_FALSE(issued.peerId().isEmpty());
  EXPECT_EQ(issued.config().address(), "127.0.0.1");
  EXPECT_GT(issued.config().port(), 0);

  const auto requests = server.requestsTo("POST", kIssue);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(DevServer::header(requests[0], "Authorization"), "Bearer " + token.toStdString());
  EXPECT_EQ(DevServer::header(requests[0], "Content-Type"), "application/json");
  // Compared as text, so the key order counts too: device_id comes first, although issueConfig
  // takes the country first.
  EXPECT_EQ(requests[0].value("body", ""), R"({"device_id":"device-1","country_code":"HK"})");
}

TEST_F(VpnRepositoryTest, AnEmptyCountryFailsWithoutARequest) {
  const AppException error = failureOf("");
  EXPECT_EQ(error.type(), AppExceptionType::unexpected);
  EXPECT_EQ(error.message(), "Missing VPN region.");
  // The check for an empty country happens before any HTTP, so the server has seen nothing.
  EXPECT_EQ(server.countOf("POST", kIssue), 0);
}

TEST_F(VpnRepositoryTest, StatusesMapToTheirOwnMessages) {
  const QString refused = QStringLiteral("连接被拒绝，请检查套餐设备数量或账号状态。");
  const std::string exactly300(300, 'x');
  struct Case {
    int status;
    std::string body;
    AppExceptionType type;
    QString message;
    std::optional<int> statusCode;
  };
  // For 403 the server's message is shown if the body is a JSON object with a text of 1 to 300
  // characters: 300 times x passes, one more y makes 301 and gives the fixed refusal. For 402 the
  // server's text is ignored in favour of a fixed one. The other statuses name their number in the
  // message only and leave statusCode empty; 302 is a failure like them.
  const std::vector<Case> cases = {
      {402, R"({"message":"subscription is not active"})", AppExceptionType::unexpected,
       "Your subscription is not active. Please renew to connect.", std::nullopt},
      {403, R"({"message":"device limit reached"})", AppExceptionType::api, "device limit reached",
       403},
      {403, R"({"message":""})", AppExceptionType::api, refused, 403},
      {403, "<html>denied</html>", AppExceptionType::api, refused, 403},
      {403, R"(["device limit reached"])", AppExceptionType::api, refused, 403},
      {403, R"({"message":")" + exactly300 + R"("})", AppExceptionType::api,
       QString::fromStdString(exactly300), 403},
      {403, R"({"message":")" + exactly300 + R"(y"})", AppExceptionType::api, refused, 403},
      {401, R"({"message":"invalid or expired token"})", AppExceptionType::unexpected,
       "Failed to issue VPN config (HTTP 401).", std::nullopt},
      {500, R"({"message":"boom"})", AppExceptionType::unexpected,
       "Failed to issue VPN config (HTTP 500).", std::nullopt},
      {302, "", AppExceptionType::unexpected, "Failed to issue VPN config (HTTP 302).",
       std::nullopt},
  };
  for (const Case& c : cases) {
    server.script({.method = "POST", .path = kIssue, .status = c.status, .body = c.body});
    const AppException error = failureOf();
    EXPECT_EQ(error.type(), c.type) << c.status << " " << c.body;
    EXPECT_EQ(error.message(), c.message) << c.status << " " << c.body;
    EXPECT_EQ(error.statusCode(), c.statusCode) << c.status << " " << c.body;
  }
}

TEST_F(VpnRepositoryTest, BadSuccessBodiesFailUnwrapped) {
  server.script({.method = "POST", .path = kIssue, .status = 200, .body = "not json"});
  EXPECT_THROW(runTask(repository.issueConfig(token, "HK", "device-1")), FormatError);

  // Valid JSON, but not an object. It must throw something that is neither a FormatError nor an
  // AppException, so the two specific handlers come before the general one.
  server.script({.method = "POST", .path = kIssue, .status = 200, .body = "[1]"});
  try {
    runTask(repository.issueConfig(token, "HK", "device-1"));
    ADD_FAILURE() << "a list was accepted";
  } catch (const FormatError&) {
    ADD_FAILURE() << "a JSON list is not a format error";
  } catch (const AppException&) {
    ADD_FAILURE() << "a JSON list is not wrapped here";
  } catch (const std::exception&) {
  }

  server.script({.method = "POST",
                 .path = kIssue,
                 .status = 200,
                 .body = R"({"data":{"peer_id":"","config":{}}})"});
  // The config is empty as well, yet the error is about the peer id, so the peer id is checked
  // first.
  try {
    runTask(repository.issueConfig(token, "HK", "device-1"));
    ADD_FAILURE() << "an empty peer id was accepted";
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "Missing peer id payload.");
  }
}

TEST_F(VpnRepositoryTest, AnAnswerDrippingPastTheDeadlineTimesOut) {
  // 4002 bytes at 200 bytes per second take about 20 seconds of real time, so the answer cannot be
  // complete within this test.
  server.script({.method = "POST",
                 .path = kIssue,
                 .status = 200,
                 .body = std::string(4000, ' ') + "{}",
                 .drip_bytes_per_s = 200});
  auto pending = repository.issueConfig(token, "HK", "device-1");
  // The clock moves only after the request has reached the server, so the deadline passes while
  // the body is still arriving.
  ASSERT_TRUE(pumpUntil([&] { return server.countOf("POST", kIssue) == 1; }));
  clock.advance(15s);
  // Two real seconds are far less than the 20 the body needs, so only the time-out can end the
  // call here.
  ASSERT_TRUE(pumpUntil([&] { return pending.isReady(); }, 2s));
  try {
    runTask(std::move(pending));
    ADD_FAILURE() << "no time-out";
  } catch (const AppException& e) {
    EXPECT_EQ(e.type(), AppExceptionType::network);
    EXPECT_EQ(e.message(), "Timed out issuing VPN config.");
    EXPECT_NE(e.cause(), nullptr);
  }
}

TEST_F(VpnRepositoryTest, AClosedPortIsATransportFailure) {
  // Stopped only now, because SetUp needs the running server for the token.
  server.stop();
  const AppException error = failureOf();
  EXPECT_EQ(error.type(), AppExceptionType::network);
  EXPECT_EQ(error.message(), "Failed to reach the VPN service.");
  // The original failure must stay reachable as the cause, with its own type.
  try {
    std::rethrow_exception(error.cause());
  } catch (const HttpTransportError&) {
  } catch (...) {
    ADD_FAILURE() << "the cause is not the transport failure";
  }
}

}  // namespace
}  // namespace ferrowyn::ui
