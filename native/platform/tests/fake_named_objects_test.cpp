/*
 * Drives the in-memory mutexes and events through the states that another process would cause,
 * using the fake's "Elsewhere" calls in its place. The mutex test keeps one handle throughout,
 * while its owner changes from elsewhere to here and back.
 */
#include "native/platform/fakes/fake_named_objects.h"

#include <gtest/gtest.h>

#include "native/platform/wait_any.h"

namespace ferrowyn {
namespace {

constexpr char kName[] = "Local\\Ferrowyn.Client";

TEST(FakeNamedObjects, MutexHeldReleasedAndAbandonedElsewhere) {
  FakeNamedObjects objects;
  ASSERT_TRUE(objects.HoldElsewhere(kName));
  auto start = objects.CreateNamedMutex(kName, true);
  ASSERT_TRUE(start.ok());
  // The holder elsewhere already made the mutex, so this call only opens it.
  EXPECT_FALSE(start->created_new);
  EXPECT_EQ(start->mutex->Wait(1000), MutexWaitResult::kTimeout);
  objects.ReleaseElsewhere(kName);
  EXPECT_EQ(start->mutex->Wait(1000), MutexWaitResult::kAcquired);
  EXPECT_TRUE(objects.IsOwnedHere(kName));
  ASSERT_TRUE(start->mutex->Release().ok());
  EXPECT_FALSE(objects.IsOwnedHere(kName));

  ASSERT_TRUE(objects.HoldElsewhere(kName));
  objects.AbandonElsewhere(kName);
  // kAbandoned also hands over ownership, as a Windows wait does, so the caller must treat it as
  // acquired.
  EXPECT_EQ(start->mutex->Wait(0), MutexWaitResult::kAbandoned);
  EXPECT_FALSE(objects.HoldElsewhere(kName));  // owned here now

  objects.FailNextMutexCreate(win::kAccessDenied);
  EXPECT_EQ(objects.CreateNamedMutex(kName, true).error(), win::kAccessDenied);
}

TEST(FakeNamedObjects, EventsAreNewOnlyAndWaitable) {
  FakeNamedObjects objects;
  EXPECT_EQ(objects.OpenNamedEvent("e").error(), win::kFileNotFound);
  auto event = objects.CreateNamedEvent("e");
  ASSERT_TRUE(event.ok());
  EXPECT_EQ(objects.CreateNamedEvent("e").error(), win::kAlreadyExists);
  EXPECT_EQ(WaitAny({event->get()}, 0).error(), win::kWaitTimeout);
  ASSERT_TRUE(objects.SetEventElsewhere("e"));
  EXPECT_EQ(*WaitAny({event->get()}, 0), 0u);
  // Destroying the only handle removes the name, which could then be created anew.
  event.value().reset();
  EXPECT_FALSE(objects.EventExists("e"));
  objects.FailNextEventCreate(win::kAccessDenied);
  EXPECT_EQ(objects.CreateNamedEvent("f").error(), win::kAccessDenied);
}

}  // namespace
}  // namespace ferrowyn
