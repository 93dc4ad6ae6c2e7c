/*
 * Sends requests from an ApiClient to a development server and checks both what the server logged
 * and what the caller gets back. Replies are scripted by method and path before the call that
 * needs them. Time for the client comes from a fake clock, so the time-out test moves past the
 * deadline without waiting for it.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "ui/core/errors/app_exception.h"
#include "ui/core/network/api_client.h"
#include "ui/core/network/api_failures.h"
#include "ui/core/testing/app_failure.h"
#include "ui/core/testing/dev_server.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_clock.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;
using testing::DevServer;
using testing::FakeClock;
using testing::pumpUntil;
using testing::runTask;

// The client is built from the clock and the server's address, so both must be declared before it.
class ApiClientTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so a server that did not start
  // shows up as one clear error.
  void SetUp() override { ASSERT_TRUE(server.ok()) << server.error(); }

  DevServer server;
  FakeClock clock;
  ApiClient api{clock, server.baseUrl()};
};

TEST_F(ApiClientTest, SendsThePathBelowTheBaseWithBodyAndBearer) {
  // The ordered JSON type keeps insertion order, which makes the exact text comparison of the
  // logged body possible.
  nlohmann::ordered_json body;
  body["plan_id"] = "p1";
  body["request_id"] = "r1";
  const HttpResponse answer = runTask(
      api.send(ApiRequest::post(QStringLiteral("/api/v1/orders"), body).withBearer("tok-9")));
  // No reply is scripted for this path, so any status will do; the request is what counts here.
  EXPECT_GT(answer.status, 0);
  const auto logged = server.requestsTo("POST", "/api/v1/orders");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["body"], R"({"plan_id":"p1","request_id":"r1"})");
  EXPECT_EQ(DevServer::header(logged[0], "Authorization"), "Bearer tok-9");
  EXPECT_EQ(DevServer::header(logged[0], "Content-Type"), "application/json");

  runTask(api.send(ApiRequest::get(QStringLiteral("/api/v1/countries"))));
  const auto anonymous = server.requestsTo("GET", "/api/v1/countries");
  ASSERT_EQ(anonymous.size(), 1u);
  // The bearer belongs to a single request and does not carry over to the next one from the same
  // client.
  EXPECT_EQ(DevServer::header(anonymous[0], "Authorization"), "");
}

TEST_F(ApiClientTest, FetchAppliesTheEnvelopeAndSendLeavesTheStatusToTheCaller) {
  // The reply is scripted for two uses, one for fetch, which turns the 401 into an exception, and
  // one for send, which returns it as a plain status.
  server.script(
      {.method = "GET", .path = "/api/v1/referrals", .status = 401, .body = "", .times = 2});
  const AppException e = testing::appFailureOf(api.fetch(
      ApiRequest::get(QStringLiteral("/api/v1/referrals")).withBearer("old"),
      QStringLiteral("读取邀请奖励")));
  EXPECT_EQ(e.type(), AppExceptionType::unauthorized);
  EXPECT_EQ(e.statusCode(), 401);
  EXPECT_EQ(runTask(api.send(ApiRequest::get(QStringLiteral("/api/v1/referrals")))).status, 401);

  server.script({.method = "POST",
                 .path = "/api/v1/config/issue",
                 .status = 200,
                 .body = R"({"data":{"peer_id":"x"}})"});
  const auto decoded = runTask(api.fetch(ApiRequest::post(QStringLiteral("/api/v1/config/issue")),
                                         QStringLiteral("issuing")));
  // The data wrapper is still there: fetch decodes the body but does not unwrap it.
  EXPECT_EQ(decoded["data"]["peer_id"], "x");
}

TEST_F(ApiClientTest, ATimeoutIsWordedByTheCallersTexts) {
  // The 5000 ms delay holds the reply back so that the request is still open when the clock is
  // moved.
  server.script(
      {.method = "GET", .path = "/api/v1/plans", .status = 200, .body = "[]", .delay_ms = 5000});
  const NetworkFailureTexts texts{QStringLiteral("Timed out loading plans."),
                                  QStringLiteral("Failed to load plans.")};
  auto pending = reportingFailures(
      texts, api.fetch(ApiRequest::get(QStringLiteral("/api/v1/plans")), QStringLiteral("x")));
  // The clock may move only after the request has reached the server; otherwise the test would not
  // be timing out a request in flight.
  ASSERT_TRUE(pumpUntil([&] { return server.countOf("GET", "/api/v1/plans") == 1; }));
  clock.advance(kApiDeadline);
  const AppException e = testing::appFailureOf(std::move(pending));
  EXPECT_EQ(e.type(), AppExceptionType::network);
  EXPECT_EQ(e.message(), texts.timedOut);
}

}  // namespace
}  // namespace ferrowyn::ui
