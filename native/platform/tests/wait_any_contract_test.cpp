/*
 * Pins down how WaitAny chooses among signalled objects, times out, refuses bad lists and wakes
 * across threads, and how manual and auto-reset events differ after a successful wait. Each test
 * makes its own events through MakeEvent, so no signal carries over between tests. Apart from one
 * 20 ms wait and one unlimited wait, the calls use a zero timeout and only look.
 */
#include <gtest/gtest.h>

#include <thread>

#include "native/platform/event.h"
#include "native/platform/process.h"
#include "native/platform/wait_any.h"

namespace ferrowyn {
namespace {

std::unique_ptr<Event> MakeEvent(Event::ResetMode mode) {
  auto event = Event::Create(mode);
  if (!event.ok()) ADD_FAILURE() << "event: " << event.error();
  return std::move(event).value();
}

TEST(WaitAny, TheFirstSignalledObjectInTheCallersOrderWins) {
  auto first = MakeEvent(Event::ResetMode::kManual);
  auto second = MakeEvent(Event::ResetMode::kManual);
  auto third = MakeEvent(Event::ResetMode::kManual);
  // The third is set before the second, so the index 1 expected below shows that list order
  // decides, not the order of setting.
  ASSERT_TRUE(third->Set().ok());
  ASSERT_TRUE(second->Set().ok());
  EXPECT_EQ(*WaitAny({first.get(), second.get(), third.get()}, 0), 1u);
  EXPECT_EQ(*WaitAny({third.get(), second.get()}, 0), 0u);
  ASSERT_TRUE(first->Set().ok());
  EXPECT_EQ(*WaitAny({first.get(), second.get(), third.get()}, 0), 0u);
}

TEST(WaitAny, TimesOutWhenNothingIsSignalledAndRefusesBadLists) {
  auto event = MakeEvent(Event::ResetMode::kManual);
  EXPECT_EQ(WaitAny({event.get()}, 0).error(), win::kWaitTimeout);
  EXPECT_EQ(WaitAny({event.get()}, 20).error(), win::kWaitTimeout);
  EXPECT_EQ(WaitAny({}, 0).error(), win::kInvalidParameter);
  EXPECT_EQ(WaitAny({event.get(), nullptr}, 0).error(), win::kInvalidParameter);
}

TEST(WaitAny, WakesWhenAnotherThreadSets) {
  auto idle = MakeEvent(Event::ResetMode::kManual);
  auto later = MakeEvent(Event::ResetMode::kAuto);
  std::thread setter([&] { later->Set(); });
  auto woke = WaitAny({idle.get(), later.get()}, kInfiniteWait);
  // Joining comes before the assertion: a failed ASSERT_TRUE returns from the test, and destroying
  // a thread that is still joinable ends the program.
  setter.join();
  ASSERT_TRUE(woke.ok());
  EXPECT_EQ(*woke, 1u);
}

TEST(Event, ManualStaysSignalledAutoIsTakenByOneWait) {
  auto manual = MakeEvent(Event::ResetMode::kManual);
  auto automatic = MakeEvent(Event::ResetMode::kAuto);
  ASSERT_TRUE(manual->Set().ok());
  ASSERT_TRUE(automatic->Set().ok());
  ASSERT_TRUE(automatic->Set().ok());  // setting twice is still one signal

  // This one wait uses up the signal, although Set ran twice.
  EXPECT_TRUE(WaitAny({automatic.get()}, 0).ok());
  EXPECT_FALSE(automatic->IsSignalled());
  EXPECT_EQ(WaitAny({automatic.get()}, 0).error(), win::kWaitTimeout);

  EXPECT_TRUE(WaitAny({manual.get()}, 0).ok());
  EXPECT_TRUE(WaitAny({manual.get()}, 0).ok());
  ASSERT_TRUE(manual->Reset().ok());
  EXPECT_FALSE(manual->IsSignalled());
  EXPECT_EQ(WaitAny({manual.get()}, 0).error(), win::kWaitTimeout);
}

}  // namespace
}  // namespace ferrowyn
