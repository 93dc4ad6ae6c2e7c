/*
 * Exercises the subscription repository over HTTP against a dev server, with a fake clock and a
 * fake secure store standing in for time and storage. Each test gets a fresh fixture, so scripted
 * answers, the request log and stored ids do not carry over between tests. A scripted answer
 * serves one matching request and later requests get the server's normal answer, so the order of
 * script calls and requests matters. Expected failures are compared by message through failureOf.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "ui/core/errors/app_exception.h"
#include "ui/core/testing/dev_server.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_clock.h"
#include "ui/core/testing/fake_secure_store.h"
#include "ui/features/subscriptions/data/subscription_repository.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;
using testing::DevServer;
using testing::FakeClock;
using testing::FakeSecureStore;
using testing::pumpUntil;
using testing::runTask;

const std::string kOrders = "/api/v1/orders";
const QString kUser = QStringLiteral("u-1001");

class SubscriptionRepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << server.error();
    token = QString::fromStdString(server.demoAccessToken());
    ASSERT_FALSE(token.isEmpty());
    // Whatever was logged while preparing the token is dropped, so counts and indexes in the tests
    // start at zero.
    server.clearRequestLog();
  }

  QString firstPlanId() {
    const auto plans = runTask(repository.listPlans());
    return plans.isEmpty() ? QString() : plans.first().id;
  }

  // The log keeps the sent body as a string, so it is parsed as JSON a second time to reach
  // request_id. An index past the last POST gives an empty string instead of reading out of range.
  std::string sentRequestId(size_t index) {
    const auto posts = server.requestsTo("POST", kOrders);
    if (index >= posts.size()) return "";
    return nlohmann::json::parse(posts[index]["body"].get<std::string>())["request_id"];
  }

  // The message of the AppException the task fails with.
  template <typename T>
  QString failureOf(QCoro::Task<T> task) {
    try {
      runTask(std::move(task));
    } catch (const AppException& e) {
      return e.message();
    }
    // Reached only when the task succeeded: the empty string then fails a comparison with an
    // expected message. Exceptions of other types pass through to the test.
    return QString();
  }

  // The repository is built from server, store and clock, so it has to stay declared after them.
  DevServer server;
  FakeSecureStore store;
  FakeClock clock;
  SubscriptionRepository repository{store, clock, server.baseUrl()};
  QString token;
};

TEST_F(SubscriptionRepositoryTest, ListsThePlansWithoutAuthorisation) {
  const auto plans = runTask(repository.listPlans());
  ASSERT_GE(plans.size(), 2);
  for (const auto& plan : plans) {
    EXPECT_FALSE(plan.id.isEmpty());
    EXPECT_GT(plan.durationDays, 0);
  }
  EXPECT_EQ(DevServer::header(server.requestsTo("GET", "/api/v1/plans")[0], "Authorization"), "");
}

TEST_F(SubscriptionRepositoryTest, PlanListFailures) {
  // The 7 is not what breaks this list, as the next case shows. The numeric currency of "b" is,
  // and it fails the whole list, the valid "a" included.
  server.script({.method = "GET",
                 .path = "/api/v1/plans",
                 .body = R"({"data":[{"id":"a","currency":"USDT"},7,{"id":"b","currency":5}]})"});
  EXPECT_EQ(failureOf(repository.listPlans()), "Failed to load plans.");

  // An entry that is not an object is skipped and one with only an id is accepted, so two entries
  // give one plan.
  server.script({.method = "GET", .path = "/api/v1/plans", .body = R"({"data":[7,{"id":"a"}]})"});
  EXPECT_EQ(runTask(repository.listPlans()).size(), 1);

  server.script({.method = "GET", .path = "/api/v1/plans", .body = "[]", .delay_ms = 3000});
  auto pending = repository.listPlans();
  // This is the third GET of the test. The clock moves only once the server has the request, so
  // the time-out hits a request in flight and need not wait for the real 3000 ms.
  ASSERT_TRUE(pumpUntil([&] { return server.countOf("GET", "/api/v1/plans") == 3; }));
  clock.advance(15s);
  EXPECT_EQ(failureOf(std::move(pending)), "Timed out loading plans.");
}

TEST_F(SubscriptionRepositoryTest, ARequestIdIsKeptUntilTheServerAcceptedTheOrder) {
  const QString plan = firstPlanId();
  const QString key = SubscriptionRepository::orderRequestKey(kUser, plan);
  const int ordersBefore = static_cast<int>(runTask(repository.listOrders(token)).size());

  // The first attempt's answer never comes in time.
  server.script({.method = "POST", .path = kOrders, .body = "{}", .delay_ms = 3000});
  auto first = repository.subscribeToPlan(token, plan, kUser);
  ASSERT_TRUE(pumpUntil([&] { return server.countOf("POST", kOrders) == 1; }));
  clock.advance(15s);
  EXPECT_EQ(failureOf(std::move(first)), "Timed out creating your order.");
  // A time-out leaves it open whether the order was created, so the id has to survive for the
  // retry.
  ASSERT_TRUE(store.contains(key));
  const std::string firstId = sentRequestId(0);
  EXPECT_EQ(store.value(key).toStdString(), firstId);
  EXPECT_EQ(firstId.size(), 36u);

  // The retry sends the same id and the server holds one order for it.
  const PaymentOrder order = runTask(repository.subscribeToPlan(token, plan, kUser));
  EXPECT_EQ(sentRequestId(1), firstId);
  EXPECT_EQ(order.planId, plan);
  // Acceptance removes the entry, which is what gives the next purchase a new id.
  EXPECT_FALSE(store.contains(key));
  const PaymentOrder again = runTask(repository.getOrder(token, order.id));
  EXPECT_EQ(again.id, order.id);
  EXPECT_EQ(runTask(repository.listOrders(token)).size(), ordersBefore + 1);

  // A new attempt after the accepted one gets a new id.
  runTask(repository.subscribeToPlan(token, plan, kUser));
  EXPECT_NE(sentRequestId(2), firstId);
  EXPECT_FALSE(store.contains(key));
}

TEST_F(SubscriptionRepositoryTest, EachPlanHasItsOwnEntryAndFailedAnswersKeepIt) {
  const auto plans = runTask(repository.listPlans());
  ASSERT_GE(plans.size(), 2);
  // Two failures after the id was stored: an error status for the first plan and an incomplete
  // order for the second.
  server.script({.method = "POST", .path = kOrders, .status = 500, .body = "{}"});
  EXPECT_EQ(failureOf(repository.subscribeToPlan(token, plans[0].id, kUser)).isEmpty(), false);
  server.script({.method = "POST", .path = kOrders, .body = R"({"data":{"id":"x"}})"});
  EXPECT_EQ(failureOf(repository.subscribeToPlan(token, plans[1].id, kUser)),
            "Failed to reach the billing service.");
  const QString first = store.value(SubscriptionRepository::orderRequestKey(kUser, plans[0].id));
  const QString second = store.value(SubscriptionRepository::orderRequestKey(kUser, plans[1].id));
  EXPECT_FALSE(first.isEmpty());
  EXPECT_FALSE(second.isEmpty());
  EXPECT_NE(first, second);
}

TEST_F(SubscriptionRepositoryTest, AStoreThatCannotWriteStopsTheOrderBeforeAnyTraffic) {
  const QString plan = firstPlanId();
  // The id must be stored before the POST goes out; otherwise a lost answer would leave nothing to
  // retry with.
  store.failWrites(SubscriptionRepository::orderRequestKey(kUser, plan));
  EXPECT_ANY_THROW(runTask(repository.subscribeToPlan(token, plan, kUser)));
  EXPECT_EQ(server.countOf("POST", kOrders), 0);
}

TEST_F(SubscriptionRepositoryTest, KeysAndOrderPathsEncodeTheirParts) {
  // A colon separates user and plan, so one inside a part becomes %3A. Unencoded, the pairs "a:b",
  // "c" and "a", "b:c" would share a key.
  EXPECT_EQ(SubscriptionRepository::orderRequestKey("a:b", "p:1"),
            "usdt_order_request:a%3Ab:p%3A1");
  EXPECT_EQ(SubscriptionRepository::orderRequestKey("用户 1", "(x)*!~'"),
            "usdt_order_request:%E7%94%A8%E6%88%B7%201:(x)*!~'");

  // The slash must stay inside one path segment as %2F. That the read itself fails is expected;
  // the logged path is what counts.
  EXPECT_EQ(failureOf(repository.getOrder(token, "a/b")).isEmpty(), false);
  const auto logged = server.requestsTo("GET", "/api/v1/orders/a%2Fb");
  EXPECT_EQ(logged.size(), 1u);
}

TEST_F(SubscriptionRepositoryTest, OrderReadsFailWithTheirOwnMessage) {
  // SetUp already has the token, so stopping the server now affects only the order read.
  server.stop();
  EXPECT_EQ(failureOf(repository.listOrders(token)), "订单查询失败，请检查网络后重试。");
}

}  // namespace
}  // namespace ferrowyn::ui
