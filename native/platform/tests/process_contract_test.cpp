/*
 * Checks the contract of child processes and kill-on-close jobs by starting a small helper program
 * whose first argument picks what it does: exit with a code, sleep, touch a file, describe itself
 * or start a child. The tests then act through the process handle (wait, terminate, resume,
 * duplicate, query) and compare the exact error codes. Waits for something expected to happen get
 * a generous 5 seconds and end early; waits that must time out are short.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "native/platform/event.h"
#include "native/platform/job.h"
#include "native/platform/process.h"
#include "native/platform/process_env.h"
#include "native/platform/tests/child_handles.h"
#include "native/platform/tests/process_test_client.h"
#include "native/platform/tests/temp_folder.h"
#include "native/platform/tests/test_processes.h"

namespace ferrowyn {
namespace {

using testing::kProcessTestHelper;
using testing::ReadTextFile;
using testing::StartHelper;
using testing::WaitForText;

TEST(ProcessContract, ReportsExitCodeAfterWait) {
  auto process = StartHelper({"exit", "7"});
  ASSERT_TRUE(process);
  // The wait comes first because the exit code of a running process reads as kStillActive.
  EXPECT_TRUE(process->Wait(5000).ok());
  auto code = process->ExitCode();
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(*code, 7u);
}

TEST(ProcessContract, WaitTimesOutThenTerminateSetsExitCode) {
  auto process = StartHelper({"sleep"});
  ASSERT_TRUE(process);
  // A wait of 0 only polls. It reports a running process with the same timeout error as a wait
  // that really takes time.
  EXPECT_EQ(process->Wait(0).error(), win::kWaitTimeout);
  EXPECT_EQ(process->Wait(50).error(), win::kWaitTimeout);
  EXPECT_EQ(*process->ExitCode(), kStillActive);

  EXPECT_TRUE(process->Terminate(5).ok());
  EXPECT_TRUE(process->Wait(5000).ok());
  EXPECT_EQ(*process->ExitCode(), 5u);
  // Terminating an ended process is refused, and the first code stays: it remains 5 and does not
  // become 6.
  EXPECT_EQ(process->Terminate(6).error(), win::kAccessDenied);
  EXPECT_EQ(*process->ExitCode(), 5u);
}

TEST(ProcessContract, WaitAnyOrEndTellsTheObjectFromTheEnd) {
  // Manual reset matters here: the event stays set after the first successful wait, and the check
  // with both signalled relies on that.
  auto made = Event::Create(Event::ResetMode::kManual);
  ASSERT_TRUE(made);
  std::unique_ptr<Event> event = std::move(made).value();
  auto process = StartHelper({"sleep"});
  ASSERT_TRUE(process);
  EXPECT_EQ(process->WaitAnyOrEnd({event.get()}, 0).error(), win::kWaitTimeout);

  // Set while the wait runs.
  std::thread setter([&event] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    event->Set();
  });
  auto first = process->WaitAnyOrEnd({event.get()}, 5000);
  // The join stands before the assertion because a failed ASSERT returns from the test, and
  // destroying a thread that is still joinable ends the whole program.
  setter.join();
  ASSERT_TRUE(first.ok()) << first.error();
  // The result is an index into the list of objects, and the process's end counts as one past the
  // list. With one event, 0 is the event and 1 is the end.
  EXPECT_EQ(*first, 0u);

  // Both signalled: the object wins; then the end alone.
  ASSERT_TRUE(process->Terminate(1).ok());
  // Terminate alone does not prove that the process has ended yet. Waiting here makes sure that
  // both are signalled for the next check.
  ASSERT_TRUE(process->Wait(5000).ok());
  EXPECT_EQ(*process->WaitAnyOrEnd({event.get()}, 0), 0u);
  ASSERT_TRUE(event->Reset().ok());
  EXPECT_EQ(*process->WaitAnyOrEnd({event.get()}, 5000), 1u);
}

TEST(ProcessContract, WaitAnyOrEndSeesAProcessEndWhileWaiting) {
  auto made = Event::Create(Event::ResetMode::kManual);
  ASSERT_TRUE(made);
  auto process = StartHelper({"exit", "3"});
  ASSERT_TRUE(process);
  auto first = process->WaitAnyOrEnd({made->get()}, 5000);
  ASSERT_TRUE(first.ok()) << first.error();
  // The event is never set, so only the process can end the wait. This holds whether it exits
  // during the wait or before it.
  EXPECT_EQ(*first, 1u);
  EXPECT_EQ(*process->ExitCode(), 3u);
}

TEST(ProcessContract, MissingProgramFailsTheStart) {
  testing::TempFolder dir;
  // A missing program must be reported by Start itself in both modes, not later by Resume or by an
  // exit code.
  for (bool suspended : {false, true}) {
    auto started = SystemProcessLauncher().Start({dir / "missing", {}, "", suspended});
    EXPECT_EQ(started.error(), win::kFileNotFound) << "suspended=" << suspended;
  }
}

TEST(ProcessContract, SuspendedChildRunsOnlyAfterResume) {
  testing::TempFolder dir;
  const std::string marker = (dir / "ran");
  auto process = StartHelper({"touch", marker}, /*suspended=*/true);
  ASSERT_TRUE(process);
  // The 200 ms give a child that wrongly runs the time to create the marker before its absence is
  // checked.
  EXPECT_EQ(process->Wait(200).error(), win::kWaitTimeout);
  EXPECT_FALSE(std::filesystem::exists(marker));

  EXPECT_TRUE(process->Resume().ok());
  EXPECT_TRUE(process->Wait(5000).ok());
  EXPECT_EQ(*process->ExitCode(), 0u);
  EXPECT_TRUE(std::filesystem::exists(marker));
  // Resume works once: with nothing left suspended, a second call fails.
  EXPECT_EQ(process->Resume().error(), win::kInvalidHandle);
}

TEST(ProcessContract, DuplicateOutlivesTheOriginal) {
  auto process = StartHelper({"exit", "4"});
  ASSERT_TRUE(process);
  auto duplicate = process->Duplicate();
  ASSERT_TRUE(duplicate.ok());
  EXPECT_EQ(duplicate.value()->Id(), process->Id());
  EXPECT_TRUE(duplicate.value()->Wait(5000).ok());
  EXPECT_EQ(*duplicate.value()->ExitCode(), 4u);
  process.reset();  // reaps the child
  // The duplicate must still know that the child has ended after the original handle, and with it
  // the child's process entry, is gone.
  EXPECT_TRUE(duplicate.value()->Wait(0).ok());
}

TEST(ProcessContract, NarrowHandlesRefuseWhatTheyMayNotDo) {
  auto process = StartHelper({"sleep"});
  ASSERT_TRUE(process);
  // This handle may wait and nothing else: even reading the exit code is denied.
  auto waiter = process->DuplicateToWait();
  ASSERT_TRUE(waiter.ok()) << waiter.error();
  EXPECT_EQ(waiter.value()->Wait(0).error(), win::kWaitTimeout);
  EXPECT_EQ(waiter.value()->Terminate(1).error(), win::kAccessDenied);
  EXPECT_EQ(waiter.value()->ExitCode().error(), win::kAccessDenied);

  // The handle for queries gives the image path and creation time and can wait, as used further
  // down, but it may not terminate.
  auto querier = SystemProcessLauncher().OpenToQuery(process->Id());
  ASSERT_TRUE(querier.ok()) << querier.error();
  // The expected path is made canonical because the image path is compared as text, and a link in
  // the helper's path would make the two differ.
  EXPECT_EQ(*querier.value()->ImagePath(), std::filesystem::canonical(kProcessTestHelper).string());
  EXPECT_EQ(*querier.value()->CreationTime(), *process->CreationTime());
  EXPECT_EQ(querier.value()->Terminate(1).error(), win::kAccessDenied);
  EXPECT_EQ(process->Wait(0).error(), win::kWaitTimeout) << "neither handle ended it";

  // A duplicate keeps the rights of the handle it duplicates, no more.
  auto waiter_copy = waiter.value()->Duplicate();
  ASSERT_TRUE(waiter_copy.ok()) << waiter_copy.error();
  EXPECT_EQ(waiter_copy.value()->Wait(0).error(), win::kWaitTimeout);
  EXPECT_EQ(waiter_copy.value()->Terminate(1).error(), win::kAccessDenied);
  EXPECT_EQ(waiter_copy.value()->ExitCode().error(), win::kAccessDenied);
  auto querier_copy = querier.value()->Duplicate();
  ASSERT_TRUE(querier_copy.ok()) << querier_copy.error();
  EXPECT_EQ(*querier_copy.value()->CreationTime(), *process->CreationTime());
  EXPECT_EQ(querier_copy.value()->Terminate(1).error(), win::kAccessDenied);
  EXPECT_EQ(process->Wait(0).error(), win::kWaitTimeout) << "no duplicate ended it";

  // The original handle has full rights, so it can end the child. All four narrow handles must
  // then see that end.
  ASSERT_TRUE(process->Terminate(1).ok());
  EXPECT_TRUE(waiter.value()->Wait(5000).ok());
  EXPECT_TRUE(querier.value()->Wait(5000).ok());
  EXPECT_TRUE(waiter_copy.value()->Wait(5000).ok());
  EXPECT_TRUE(querier_copy.value()->Wait(5000).ok());
  for (uint32_t id : testing::ImpossibleProcessIds()) {
    EXPECT_EQ(SystemProcessLauncher().OpenToQuery(id).error(), win::kInvalidParameter) << id;
  }
}

TEST(ProcessContract, ClosingASuspendedChildEndsItWithoutRunning) {
  testing::TempFolder dir;
  const std::string marker = (dir / "ran");
  auto process = StartHelper({"touch", marker}, /*suspended=*/true);
  ASSERT_TRUE(process);
  // The second handle is opened while the child still exists. After the reset below it is the only
  // means left to see the child end.
  auto watcher = SystemProcessLauncher().Open(process->Id());
  ASSERT_TRUE(watcher.ok());
  process.reset();
  EXPECT_TRUE(watcher.value()->Wait(5000).ok());
  // Looking for the marker only makes sense after the wait: by then the child has ended and can no
  // longer create it.
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(ProcessContract, ChildGetsOnlyTheNullDeviceItsFolderAndItsArguments) {
  testing::TempFolder dir;
  // An inheritable handle of ours must not reach the child.
  const std::string probe_path = dir / "probe";
  // The file is really inheritable, so the "inherited=no" in the report means that the launcher
  // kept it back.
  testing::InheritableFile probe(probe_path);
  ASSERT_TRUE(probe.valid());
  const std::string report = (dir / "report");
  // The helper uses up the report path, the token and the probe path; the four arguments after
  // them come back as arg lines. They cover a blank, a quote, an empty argument and a trailing
  // backslash, the cases that quoting easily gets wrong.
  auto process = StartHelper(
      {"describe", report, probe.Token(), probe_path, "two words", "quote\"d", "", "back\\"}, false,
      dir.path());
  ASSERT_TRUE(process);
  EXPECT_TRUE(process->Wait(5000).ok());
  EXPECT_EQ(ReadTextFile(report), "0=null\n1=null\n2=null\ninherited=no\ncwd=" + dir.path() +
                                      "\narg=two words\narg=quote\"d\narg=\narg=back\\\n");
}

TEST(ProcessContract, CreationTimeIsStableAndOrdersProcesses) {
  auto first = StartHelper({"sleep"});
  ASSERT_TRUE(first);
  auto time = first->CreationTime();
  ASSERT_TRUE(time.ok());
  EXPECT_NE(*time, 0u);
  EXPECT_EQ(*first->CreationTime(), *time);
  auto opened = SystemProcessLauncher().Open(first->Id());
  ASSERT_TRUE(opened.ok());
  // A handle opened by id must give the same time as the launcher's own, since id and creation
  // time together identify a process even when ids are used again.
  EXPECT_EQ(*opened.value()->CreationTime(), *time);

  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the documented resolution
  auto second = StartHelper({"sleep"});
  ASSERT_TRUE(second);
  // The comparison is strict, so it depends on the sleep above: two starts within one clock step
  // could carry the same time.
  EXPECT_GT(*second->CreationTime(), *time);

  // An ended child keeps its identity while its handle lives.
  first->Terminate(1);
  first->Wait(5000);
  EXPECT_EQ(*first->CreationTime(), *time);
  second->Terminate(1);
}

TEST(ProcessContract, ImagePathNamesTheExecutable) {
  auto process = StartHelper({"sleep"});
  ASSERT_TRUE(process);
  const std::string expected = std::filesystem::canonical(kProcessTestHelper).string();
  EXPECT_EQ(*process->ImagePath(), expected);
  auto opened = SystemProcessLauncher().Open(process->Id());
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(*opened.value()->ImagePath(), expected);
  process->Terminate(1);
  process->Wait(5000);
  // The image path, unlike the creation time, can no longer be read once the child has ended.
  EXPECT_FALSE(process->ImagePath().ok());
}

TEST(ProcessContract, OpenOwnProcessAndMissingIds) {
  auto self = SystemProcessLauncher().Open(SystemProcessEnv().ProcessId());
  ASSERT_TRUE(self.ok());
  // A process can open itself. The wait must be 0 or limited, since the end it waits for cannot
  // come while the test runs.
  EXPECT_EQ(self.value()->Wait(0).error(), win::kWaitTimeout);

  for (uint32_t id : testing::ImpossibleProcessIds()) {
    EXPECT_EQ(SystemProcessLauncher().Open(id).error(), win::kInvalidParameter) << id;
  }
}

TEST(JobContract, ClosingTheJobEndsItsProcess) {
  auto job = SystemProcessLauncher().CreateKillOnCloseJob();
  ASSERT_TRUE(job.ok());
  // Starting suspended closes the gap between start and Assign: the child runs none of its code
  // before it is in the job.
  auto process = StartHelper({"sleep"}, /*suspended=*/true);
  ASSERT_TRUE(process);
  ASSERT_TRUE(job.value()->Assign(*process).ok());
  ASSERT_TRUE(process->Resume().ok());
  EXPECT_EQ(process->Wait(100).error(), win::kWaitTimeout);

  // Destroying the job object is the only thing done to the child here, so the end seen next comes
  // from closing the job.
  job.value().reset();
  EXPECT_TRUE(process->Wait(5000).ok());
  EXPECT_EQ(process->Terminate(0).error(), win::kAccessDenied);
}

// The parent helper starts `sleep` (in a job or not), writes the child's pid and is then killed
// from here; whether the child outlives it is checked from outside.
bool ChildSurvivesItsParentsKill(bool in_job) {
  testing::TempFolder dir;
  const std::string pid_file = (dir / "child.pid");
  // Destroyed on every way out of the function, including the early returns.
  testing::TestProcesses left_over;  // whatever the test does not end, ends with it
  auto parent = StartHelper({in_job ? "job-parent" : "plain-parent", pid_file});
  EXPECT_TRUE(parent);
  if (!parent) return false;
  // The duplicate goes to the clean-up list, which takes ownership, while parent itself stays
  // usable for the kill below.
  auto parent_copy = parent->Duplicate();
  if (parent_copy) left_over.Add(std::move(parent_copy).value());
  // The parent writes the file at some time after its start, so this waits for the text and does
  // not read just once.
  const std::string child_id = WaitForText(pid_file);
  EXPECT_FALSE(child_id.empty());
  auto child = SystemProcessLauncher().Open(static_cast<uint32_t>(std::atoll(child_id.c_str())));
  EXPECT_TRUE(child.ok());
  // For the job case false is also the expected answer, but the failed EXPECT above has already
  // marked the test as failed.
  if (!child) return false;
  left_over.AddById(SystemProcessLauncher(), child.value()->Id());

  EXPECT_TRUE(parent->Terminate(9).ok());
  EXPECT_TRUE(parent->Wait(5000).ok());
  // A wait that fails means the child is still there. In the job the end is expected, so up to 5
  // seconds are allowed; without it the full 300 ms pass each time, which keeps that wait short.
  return !child.value()->Wait(in_job ? 5000 : 300).ok();
}

TEST(JobContract, ChildDiesWhenItsOwnerIsKilled) {
  EXPECT_FALSE(ChildSurvivesItsParentsKill(true));
}

// The counterpart to the test above: without a job the child lives on, so it is the job that ends
// it there and not the parent's death.
TEST(JobContract, ChildOutsideAJobOutlivesItsOwner) {
  EXPECT_TRUE(ChildSurvivesItsParentsKill(false));
}

}  // namespace
}  // namespace ferrowyn
