/*
 * Checks that work awaiting something slower than its owner ends in OperationCancelled once the
 * owner is destroyed, and never resumes into the dead object. Owner stands for an object whose
 * coroutines go through a SerialQueue and a Lifetime, while Outside outlives it and supplies the
 * answer on demand. The later tests ask the same of HttpClient and ApiClient, with a SilentServer
 * that accepts connections but leaves the calls waiting. Cancellation reaches the awaiting side on
 * a later turn of the event loop, so the tests destroy first and then run the tasks.
 */
#include "ui/core/async/lifetime.h"

#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <vector>

#include "ui/core/async/completer.h"
#include "ui/core/async/operation_cancelled.h"
#include "ui/core/async/serial_queue.h"
#include "ui/core/network/api_client.h"
#include "ui/core/network/http_client.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_clock.h"
#include "ui/core/testing/silent_server.h"

namespace ferrowyn::ui {
namespace {

using testing::drainEvents;
using testing::FakeClock;
using testing::pumpUntil;
using testing::runTask;
using testing::SilentServer;

// Something that lives longer than the owners below and answers when the test says so.
struct Outside {
  Completer<int> answer;
  QCoro::Task<int> ask() { co_return co_await answer.wait(); }
};

// An owner as repositories are written: queued work captures `this`, awaits go through the
// lifetime, and every step after an await writes into the owner.
class Owner {
 public:
  explicit Owner(Outside& outside) : _outside(outside) {}

  QCoro::Task<int> queued(QString name) {
    // The name is captured by value because the work may start long after this method has
    // returned, when the item ahead of it is done.
    return _queue.run<int>([this, name] { return _step(name); });
  }
  QCoro::Task<int> guarded() { return _step(QStringLiteral("guarded")); }

  std::vector<QString> steps;

 private:
  QCoro::Task<int> _step(QString name) {
    steps.push_back(name + QStringLiteral(" start"));
    // The guard stands between the outside answer and the rest of the coroutine: if the owner goes
    // first, this await throws, and the push_back below never touches the destroyed vector.
    const int value = co_await _lifetime.guard(_outside.ask());
    steps.push_back(name + QStringLiteral(" end"));
    co_return value;
  }

  Outside& _outside;
  SerialQueue _queue;
  // Declared last, so it is destroyed first: the guarded awaits are cancelled while the queue and
  // the steps still exist.
  Lifetime _lifetime;
};

TEST(Lifetime, DestroyingTheOwnerCancelsRunningAndQueuedWorkWithoutResumingIntoIt) {
  Outside outside;
  auto owner = std::make_unique<Owner>(outside);
  auto running = owner->queued(QStringLiteral("a"));
  auto queued = owner->queued(QStringLiteral("b"));
  drainEvents();
  // Only "a" has started; "b" is still waiting in the queue, so the test covers a running and a
  // queued item at once.
  ASSERT_EQ(owner->steps, std::vector<QString>{QStringLiteral("a start")});

  owner.reset();
  EXPECT_FALSE(running.isReady()) << "nothing resumes inside the destructor";
  EXPECT_THROW(runTask(std::move(running)), OperationCancelled);
  EXPECT_THROW(runTask(std::move(queued)), OperationCancelled);
  // The answer arriving afterwards goes nowhere (under ASan a write into the owner would show).
  outside.answer.complete(5);
  drainEvents();
}

TEST(Lifetime, AnAnswerThatArrivesJustBeforeTheOwnerGoesIsDroppedToo) {
  Outside outside;
  auto owner = std::make_unique<Owner>(outside);
  auto pending = owner->guarded();
  outside.answer.complete(5);  // its waiter resumes on a later turn
  // The value 5 is already set but the coroutine has not resumed yet, so the cancellation has to
  // win over an answer that is there.
  owner.reset();
  EXPECT_THROW(runTask(std::move(pending)), OperationCancelled);
}

TEST(Lifetime, WhileTheOwnerLivesTheAnswerAndTheQueueOrderPassThrough) {
  Outside outside;
  Owner owner(outside);
  auto a = owner.queued(QStringLiteral("a"));
  auto b = owner.queued(QStringLiteral("b"));
  // One completion serves both items: "b" asks only after "a" has ended and still gets 3. The
  // steps show that it did not start early although the answer was at hand.
  outside.answer.complete(3);
  EXPECT_EQ(runTask(std::move(a)), 3);
  EXPECT_EQ(runTask(std::move(b)), 3);
  EXPECT_EQ(owner.steps,
            (std::vector<QString>{QStringLiteral("a start"), QStringLiteral("a end"),
                                  QStringLiteral("b start"), QStringLiteral("b end")}));
}

class ClientLifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.ok()); }
  SilentServer server;
  FakeClock clock;
};

TEST_F(ClientLifetimeTest, AnHttpClientDestroyedWhileAwaitingAReplyCancelsItsAwaiters) {
  auto client = std::make_unique<HttpClient>(clock, kApiDeadline);
  const QUrl url(server.baseUrl() + QStringLiteral("/api/v1/me"));
  auto first = client->send(HttpRequest{"GET", url, {}, std::nullopt});
  auto second = client->send(HttpRequest{"GET", url, {}, std::nullopt});
  // Two accepted connections mean that both requests are in flight, and the fake clock stands
  // still, so no deadline can end them before the client goes.
  ASSERT_TRUE(pumpUntil([&] { return server.accepted() == 2; }));

  client.reset();
  EXPECT_FALSE(first.isReady()) << "nothing resumes inside the destructor";
  EXPECT_THROW(runTask(std::move(first)), OperationCancelled);
  EXPECT_THROW(runTask(std::move(second)), OperationCancelled);
  EXPECT_EQ(clock.pendingTimers(), 0) << "the deadlines went with their exchanges";
}

TEST_F(ClientLifetimeTest, AnApiClientDestroyedMidCallCancelsTheCallNotWordsItAsAFailure) {
  auto api = std::make_unique<ApiClient>(clock, server.baseUrl());
  auto pending =
      api->fetch(ApiRequest::get(QStringLiteral("/api/v1/plans")), QStringLiteral("loading plans"));
  ASSERT_TRUE(pumpUntil([&] { return server.accepted() == 1; }));
  api.reset();
  // The call was given the words "loading plans" for its failures; a cancellation must come
  // through as itself, not turned into such an error.
  EXPECT_THROW(runTask(std::move(pending)), OperationCancelled);
}

}  // namespace
}  // namespace ferrowyn::ui
