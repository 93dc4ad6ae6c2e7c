/*
 * Runs the repository against the development server to check what it sends and which messages its
 * failures carry. Some answers come from the server itself and others are scripted beforehand,
 * including malformed and slow ones. Time limits follow the fake clock, so the timeout needs no
 * real wait.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "ui/core/errors/app_exception.h"
#include "ui/core/testing/app_failure.h"
#include "ui/core/testing/dev_server.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_clock.h"
#include "ui/features/redeem/data/redeem_repository.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;
using testing::appFailureOf;
using testing::DevServer;
using testing::FakeClock;
using testing::pumpUntil;
using testing::runTask;

const std::string kApply = "/api/v1/redeem/apply";
const std::string kFreeWeek = "/api/v1/redeem/free-week";

class RedeemRepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << server.error();
    token = QString::fromStdString(server.demoAccessToken());
    // Drops whatever was logged before the test, so the counts below cover only its own requests.
    server.clearRequestLog();
  }

  QString failureOf(QCoro::Task<RedeemResult> task) {
    return appFailureOf(std::move(task)).message();
  }

  DevServer server;
  FakeClock clock;
  RedeemRepository repository{clock, server.baseUrl()};
  QString token;
};

// The second claim with the same token is refused, and the server's own wording reaches the
// caller.
TEST_F(RedeemRepositoryTest, TheFreeWeekOnceThenTheServersRefusal) {
  const RedeemResult result = runTask(repository.claimFreeWeek(token));
  EXPECT_GT(result.expiresAt.toMSecsSinceEpoch(), 0);
  const auto logged = server.requestsTo("POST", kFreeWeek);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["body"], "{}");
  EXPECT_EQ(DevServer::header(logged[0], "Authorization"), "Bearer " + token.toStdString());
  EXPECT_EQ(failureOf(repository.claimFreeWeek(token)), "free week redeem code already claimed");
}

TEST_F(RedeemRepositoryTest, AnswersAndFailures) {
  server.script({.method = "POST", .path = kApply, .body = R"({"data":{"plan_name":"1个月"}})"});
  const RedeemResult noExpiry = runTask(repository.applyCode(token, "ABC"));
  EXPECT_EQ(noExpiry.expiresAt.toMSecsSinceEpoch(), 0);
  EXPECT_EQ(noExpiry.addedDays(), 30);
  EXPECT_EQ(server.requestsTo("POST", kApply)[0]["body"], R"({"code":"ABC"})");

  // Not scripted: the earlier script served only the "ABC" request, so the server answers this one
  // itself.
  EXPECT_EQ(failureOf(repository.applyCode(token, "NOPE")), "redeem code is unavailable");

  // A number where a text belongs makes the conversion throw, which surfaces as the general
  // message.
  server.script({.method = "POST", .path = kApply, .body = R"({"data":{"plan_name":30}})"});
  EXPECT_EQ(failureOf(repository.applyCode(token, "X")), "Failed to reach the redeem service.");

  server.script({.method = "POST", .path = kApply, .body = "{}", .delay_ms = 3000});
  auto pending = repository.applyCode(token, "SLOW");
  // The fourth request after ABC, NOPE and X. It must have reached the server before the clock
  // moves, so that the timeout strikes a request under way.
  ASSERT_TRUE(pumpUntil([&] { return server.countOf("POST", kApply) == 4; }));
  clock.advance(15s);
  EXPECT_EQ(failureOf(std::move(pending)), "Timed out while applying your code.");
}

}  // namespace
}  // namespace ferrowyn::ui
