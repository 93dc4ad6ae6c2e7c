/*
 * Checks the two building blocks for asynchronous order: a completer that hands one outcome to its
 * waiters, and a queue that runs tasks one after another. Neither does its work inside the call
 * that triggers it, so the tests run the event loop before looking for results. A recorder with a
 * gate holds the first queued task open, to show that the second does not start meanwhile.
 */
#include <gtest/gtest.h>

#include <QString>
#include <stdexcept>
#include <vector>

#include "ui/core/async/completer.h"
#include "ui/core/async/serial_queue.h"
#include "ui/core/testing/event_loop.h"

namespace ferrowyn::ui {
namespace {

using testing::drainEvents;
using testing::runTask;

// The completer is passed by value, and its copies share one outcome: completing the original
// wakes the waiters that hold copies.
QCoro::Task<int> awaitValue(Completer<int> completer) { co_return co_await completer.wait(); }

TEST(Completer, EveryWaiterGetsTheValueOnALaterTurn) {
  Completer<int> completer;
  auto first = awaitValue(completer);
  auto second = awaitValue(completer);
  completer.complete(7);
  EXPECT_FALSE(first.isReady()) << "waiters must not resume inside complete()";
  EXPECT_EQ(runTask(std::move(first)), 7);
  EXPECT_EQ(runTask(std::move(second)), 7);
  // Waiting after completion also works, since the value stays available.
  EXPECT_EQ(runTask(awaitValue(completer)), 7);
}

TEST(Completer, ErrorReachesEveryWaiter) {
  Completer<int> completer;
  auto waiter = awaitValue(completer);
  completer.fail(std::make_exception_ptr(std::runtime_error("broken")));
  completer.complete(1);  // ignored: the first outcome stays
  EXPECT_THROW(runTask(std::move(waiter)), std::runtime_error);
}

// Logs the start and end of each step, with the gate between them. The steps use this object after
// suspending, so it must outlive them.
struct Recorder {
  std::vector<QString> events;
  Completer<void> gate;

  QCoro::Task<int> step(QString name, bool fail) {
    events.push_back(name + QStringLiteral(" start"));
    co_await gate.wait();
    events.push_back(name + QStringLiteral(" end"));
    if (fail) throw std::runtime_error("step failed");
    co_return static_cast<int>(events.size());
  }
};

TEST(SerialQueue, RunsInCallOrderOneAtATimeAndAFailureDoesNotBlockTheNext) {
  SerialQueue queue;
  Recorder recorder;
  // The queue calls the lambda later, not within run, so what it captures must still be alive
  // then.
  auto a = queue.run<int>([&] { return recorder.step(QStringLiteral("a"), true); });
  auto b = queue.run<int>([&] { return recorder.step(QStringLiteral("b"), false); });
  EXPECT_TRUE(recorder.events.empty()) << "nothing starts within the call that queues it";
  drainEvents();
  EXPECT_EQ(recorder.events, std::vector<QString>{QStringLiteral("a start")});
  // The gate stays open once completed, so b passes straight through when its turn comes.
  recorder.gate.complete();
  EXPECT_THROW(runTask(std::move(a)), std::runtime_error);
  // The step returns the number of events so far: 4 means that both events of a came before those
  // of b.
  EXPECT_EQ(runTask(std::move(b)), 4);
  EXPECT_EQ(recorder.events,
            (std::vector<QString>{QStringLiteral("a start"), QStringLiteral("a end"),
                                  QStringLiteral("b start"), QStringLiteral("b end")}));
  EXPECT_TRUE(queue.isIdle());
}

}  // namespace
}  // namespace ferrowyn::ui
