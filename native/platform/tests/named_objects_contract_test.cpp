/*
 * Exercises named mutexes and events through the system's implementation, with a helper process as
 * the other party. The helper takes a mutex or sets an event by name, and files and events tell
 * the two processes when to go on. The mutex tests follow ownership through release, recursion and
 * the hard end of an owner; the event tests follow the name's lifetime and the signal that stays
 * until it is reset.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "native/platform/named_objects.h"
#include "native/platform/process.h"
#include "native/platform/process_env.h"
#include "native/platform/tests/process_test_client.h"
#include "native/platform/tests/temp_folder.h"
#include "native/platform/wait_any.h"

namespace ferrowyn {
namespace {

using testing::StartHelper;
using testing::WaitForFile;

// Session-wide names: unique per test process and call.
std::string UniqueName(const std::string& what) {
  // Shared by all calls, so two names for the same purpose still differ: in process 4711 the first
  // two calls for "mutex" would end in "mutex.4711.0" and "mutex.4711.1".
  static std::atomic<int> counter{0};
  return "Local\\Ferrowyn.Test." + what + "." + std::to_string(SystemProcessEnv().ProcessId()) +
         "." + std::to_string(counter++);
}

NamedObjects& Objects() { return SystemNamedObjects(); }

// A helper process that holds the named mutex until `go` is set.
struct HeldElsewhere {
  // Declared first and so destroyed last: the folder is still there while the destructor ends the
  // helper.
  testing::TempFolder dir;
  std::string name = UniqueName("mutex");
  std::string go_name = UniqueName("go");
  std::unique_ptr<NamedEvent> go;
  std::unique_ptr<Process> holder;

  // The event is made before the helper starts, so its name already exists when the helper
  // receives it. True means that the helper's "held" file has appeared; tests must not look at the
  // mutex before that.
  bool Start() {
    auto made = Objects().CreateNamedEvent(go_name);
    if (!made) return false;
    go = std::move(made).value();
    holder = StartHelper({"hold-mutex", name, dir / "held", go_name});
    return holder && WaitForFile(dir / "held");
  }
  ~HeldElsewhere() {
    // A wait of 0 only asks whether the helper has ended. One that ended by itself or was
    // terminated by the test is left alone, and holder is null if Start failed early.
    if (holder && !holder->Wait(0)) {
      holder->Terminate(1);
      holder->Wait(5000);
    }
  }
};

TEST(NamedMutexContract, NewOnlyWhenNobodyHasItAndRecursiveForItsOwner) {
  const std::string name = UniqueName("mutex");
  auto first = Objects().CreateNamedMutex(name, true);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(first->created_new);
  EXPECT_TRUE(first->mutex->IsOwned());
  // The creator already holds it once, so this wait makes it twice. Two releases bring it back to
  // free, and the third is refused with kNotOwner.
  EXPECT_EQ(first->mutex->Wait(0), MutexWaitResult::kAcquired);
  ASSERT_TRUE(first->mutex->Release().ok());
  ASSERT_TRUE(first->mutex->Release().ok());
  EXPECT_FALSE(first->mutex->IsOwned());
  EXPECT_EQ(first->mutex->Release().error(), win::kNotOwner);
  // Closing the only handle ends the mutex's existence, which is why the next creation under the
  // same name is new again.
  first.value().mutex.reset();

  auto again = Objects().CreateNamedMutex(name, true);
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->created_new);
  EXPECT_TRUE(again->mutex->IsOwned());
  ASSERT_TRUE(again->mutex->Release().ok());
}

TEST(NamedMutexContract, HeldByAnotherProcessThenTheWaiterGetsItOnRelease) {
  HeldElsewhere held;
  ASSERT_TRUE(held.Start());
  // Asking for initial ownership of a mutex that exists opens it but does not grant ownership.
  auto mine = Objects().CreateNamedMutex(held.name, true);
  ASSERT_TRUE(mine.ok());
  EXPECT_FALSE(mine->created_new);
  EXPECT_FALSE(mine->mutex->IsOwned());
  EXPECT_EQ(mine->mutex->Wait(0), MutexWaitResult::kTimeout);
  EXPECT_EQ(mine->mutex->Wait(50), MutexWaitResult::kTimeout);
  EXPECT_EQ(mine->mutex->Release().error(), win::kNotOwner);

  ASSERT_TRUE(held.go->Set().ok());
  EXPECT_EQ(mine->mutex->Wait(10000), MutexWaitResult::kAcquired);
  EXPECT_TRUE(held.holder->Wait(5000).ok());
  // Code 0 shows that the helper finished by itself after the event and was not terminated.
  EXPECT_EQ(*held.holder->ExitCode(), 0u);
  ASSERT_TRUE(mine->mutex->Release().ok());
}

TEST(NamedMutexContract, AnOwnerEndedHardLeavesItAbandonedOnce) {
  HeldElsewhere held;
  ASSERT_TRUE(held.Start());
  // Opened while the owner still lives: on Windows a mutex disappears with its last handle, and
  // its abandoned state would go with it.
  auto mine = Objects().CreateNamedMutex(held.name, false);
  ASSERT_TRUE(mine.ok());
  ASSERT_TRUE(held.holder->Terminate(9).ok());
  ASSERT_TRUE(held.holder->Wait(5000).ok());

  // An abandoned mutex is still handed over, so this wait makes the caller its owner. The report
  // comes once; after a release the next wait is an ordinary kAcquired.
  EXPECT_EQ(mine->mutex->Wait(5000), MutexWaitResult::kAbandoned);
  EXPECT_TRUE(mine->mutex->IsOwned());
  ASSERT_TRUE(mine->mutex->Release().ok());
  EXPECT_EQ(mine->mutex->Wait(0), MutexWaitResult::kAcquired);
  ASSERT_TRUE(mine->mutex->Release().ok());
}

TEST(NamedEventContract, MustBeNewAndOpensOnlyWhileItExists) {
  const std::string name = UniqueName("event");
  EXPECT_EQ(Objects().OpenNamedEvent(name).error(), win::kFileNotFound);
  auto created = Objects().CreateNamedEvent(name);
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_FALSE((*created)->IsSignalled());
  // Unlike a mutex, an event that exists is not opened by a second creation but refused.
  EXPECT_EQ(Objects().CreateNamedEvent(name).error(), win::kAlreadyExists);
  // The opened handle lives only for this statement, so the reset below closes the last one.
  EXPECT_TRUE(Objects().OpenNamedEvent(name).ok());
  created.value().reset();
  EXPECT_EQ(Objects().OpenNamedEvent(name).error(), win::kFileNotFound);
}

TEST(NamedEventContract, SetInAnotherProcessWakesTheCreatorAndStaysSet) {
  const std::string name = UniqueName("event");
  auto created = Objects().CreateNamedEvent(name);
  ASSERT_TRUE(created.ok());
  NamedEvent& event = **created;
  auto setter = StartHelper({"set-event", name});
  ASSERT_TRUE(setter);
  auto woke = WaitAny({&event}, 10000);
  ASSERT_TRUE(woke.ok()) << woke.error();
  // The result is the position in the list of things waited for, and the event is the only entry.
  EXPECT_EQ(*woke, 0u);
  EXPECT_TRUE(setter->Wait(5000).ok());
  EXPECT_EQ(*setter->ExitCode(), 0u);
  // Manual reset: every later wait sees it until Reset.
  EXPECT_TRUE(WaitAny({&event}, 0).ok());
  EXPECT_TRUE(event.IsSignalled());
  ASSERT_TRUE(event.Reset().ok());
  EXPECT_FALSE(event.IsSignalled());
  EXPECT_EQ(WaitAny({&event}, 0).error(), win::kWaitTimeout);
}

}  // namespace
}  // namespace ferrowyn
