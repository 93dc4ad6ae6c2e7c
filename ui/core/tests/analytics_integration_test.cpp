/*
 * Checks the analytics client against a live dev server by comparing the requests the server
 * logged with what the client reported back. The store and the clock are fakes, so a test can
 * break storage or pass a timeout without waiting for it, while the HTTP exchange runs in real
 * time. Replies are scripted before the send they are meant for, and the log is read after it.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "ui/core/diagnostics/analytics.h"
#include "ui/core/testing/dev_server.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_clock.h"
#include "ui/core/testing/fake_secure_store.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;
using testing::DevServer;
using testing::FakeClock;
using testing::FakeSecureStore;
using testing::pumpUntil;
using testing::runTask;

const std::string kEvents = "/api/v1/analytics/events";
const std::string kClientEvents = "/api/v1/analytics/client-events";

class AnalyticsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.ok()) << server.error(); }
  Analytics analyticsAt(const QString& baseUrl) {
    return Analytics(store, identity, clock, baseUrl, QStringLiteral("0.1.19+20"));
  }

  DevServer server;
  FakeSecureStore store;
  // Declared after store, which it is built from; members are constructed in declaration order.
  InstallationIdentity identity{store};
  FakeClock clock;
};

TEST_F(AnalyticsTest, AnonymousEventBodyAndPathEvenWithATrailingSlash) {
  Analytics analytics = analyticsAt(server.baseUrl() + QLatin1Char('/'));
  EXPECT_TRUE(runTask(analytics.send(QStringLiteral("app_open"))));
  const auto logged = server.requestsTo("POST", kEvents);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["path"], kEvents);
  EXPECT_EQ(DevServer::header(logged[0], "Authorization"), "");
  // The id is read after the send and must equal the one in the body, which shows that the sent id
  // was also stored.
  const std::string id = store.value(InstallationIdentity::kStoreKey).toStdString();
  // The body is compared as text, so field order counts too. The version loses its build suffix:
  // "0.1.19+20" is sent as "0.1.19".
  EXPECT_EQ(logged[0]["body"], R"({"visitor_id":")" + id +
                                   R"(","name":"app_open","channel":"client","platform":"windows",)"
                                   R"("version":"0.1.19","page":"app"})");
}

TEST_F(AnalyticsTest, ClientEventCarriesTheAccessToken) {
  const std::string token = server.demoAccessToken();
  ASSERT_FALSE(token.empty());
  // Drops the sign-in request made for the token, so the log holds only what the client sends.
  server.clearRequestLog();
  Analytics analytics = analyticsAt(server.baseUrl());
  EXPECT_TRUE(
      runTask(analytics.send(QStringLiteral("connection_success"), QString::fromStdString(token))));
  const auto logged = server.requestsTo("POST", kClientEvents);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(DevServer::header(logged[0], "Authorization"), "Bearer " + token);
  EXPECT_EQ(server.countOf("POST", kEvents), 0);
}

TEST_F(AnalyticsTest, AnythingButStatus200IsFalse) {
  Analytics analytics = analyticsAt(server.baseUrl());
  for (int status : {201, 204, 500}) {
    SCOPED_TRACE(status);
    server.script({.method = "POST", .path = kEvents, .status = status, .body = ""});
    EXPECT_FALSE(runTask(analytics.send(QStringLiteral("app_open"))));
  }
  store.failReads(InstallationIdentity::kStoreKey);
  EXPECT_FALSE(runTask(analytics.send(QStringLiteral("app_open"))));
  // Four sends but three requests: the one whose identity could not be read never reached the
  // server.
  EXPECT_EQ(server.countOf("POST", kEvents), 3);
}

TEST_F(AnalyticsTest, TimesOutAfterFiveSeconds) {
  Analytics analytics = analyticsAt(server.baseUrl());
  server.script({.method = "POST", .path = kEvents, .body = "{}", .delay_ms = 3000});
  auto pending = analytics.send(QStringLiteral("app_open"));
  // Once the request is logged the exchange is under way, so the clock is not advanced too early.
  ASSERT_TRUE(pumpUntil([&] { return server.countOf("POST", kEvents) == 1; }));
  clock.advance(5s);
  // This waits at most 2 s of real time, less than the server's 3 s delay, so finishing here comes
  // from the fake clock's 5 s and not from the reply.
  ASSERT_TRUE(pumpUntil([&] { return pending.isReady(); }, 2s)) << "still waiting for the server";
  EXPECT_FALSE(runTask(std::move(pending)));
}

TEST_F(AnalyticsTest, ActivationIsSentUntilTheServerAcceptsIt) {
  Analytics analytics = analyticsAt(server.baseUrl());
  const auto names = [&] {
    std::vector<std::string> sent;
    for (const auto& r : server.requestsTo("POST", kEvents)) {
      // The log holds the request body as a string, so it needs a parse of its own.
      sent.push_back(nlohmann::json::parse(r["body"].get<std::string>())["name"]);
    }
    return sent;
  };
  // app_open answers normally, app_activate gets 500.
  server.script({.method = "POST", .path = kEvents, .status = 200, .body = "{}"});
  // Scripts for the same route are used in the order they were added: the first startup gets 200
  // for app_open and 500 for app_activate, so the activated key must stay unset.
  server.script({.method = "POST", .path = kEvents, .status = 500, .body = "{}"});
  runTask(analytics.startup());
  EXPECT_FALSE(store.contains(Analytics::kActivatedKey));

  runTask(analytics.startup());
  EXPECT_EQ(store.value(Analytics::kActivatedKey), QStringLiteral("1"));

  runTask(analytics.startup());
  // The three startups send 2, 2 and 1 events: the second repeats the refused activation, and the
  // third finds the key stored and sends only app_open.
  EXPECT_EQ(names(), (std::vector<std::string>{"app_open", "app_activate", "app_open",
                                               "app_activate", "app_open"}));
}

}  // namespace
}  // namespace ferrowyn::ui
