/*
 * Keeps a duplicate handle of each process that a tracking launcher starts, so that a test can
 * wait for them and its teardown can end them. Start and StartWithEnvironment pass their result
 * through Track, which gives the duplicate to TestProcesses and the original to the caller; what
 * TrackingLauncher opens by id is not recorded. One mutex guards the list and is held during
 * waits, so Add and size block until WaitAll returns.
 */
#include "native/platform/tests/test_processes.h"

#include <algorithm>
#include <chrono>

#include "native/platform/job.h"

namespace ferrowyn::testing {

TestProcesses::~TestProcesses() {
  std::lock_guard lock(mutex_);
  for (const auto& process : processes_) {
    // Wait(0) only asks whether the process has ended, so one that finished by itself is not
    // terminated.
    if (!process->Wait(0)) process->Terminate(win::kProcessAborted);
    process->Wait(kInfiniteWait);
  }
}

void TestProcesses::Add(std::unique_ptr<Process> process) {
  std::lock_guard lock(mutex_);
  processes_.push_back(std::move(process));
}

bool TestProcesses::AddById(ProcessLauncher& launcher, uint32_t process_id) {
  auto opened = launcher.Open(process_id);
  if (!opened) return false;
  Add(std::move(opened).value());
  return true;
}

bool TestProcesses::WaitAll(uint32_t timeout_ms) {
  using Clock = std::chrono::steady_clock;
  // One deadline covers the whole list: with 1000 ms given and 700 ms spent on the first process,
  // the second gets 300 ms.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::lock_guard lock(mutex_);
  for (const auto& process : processes_) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Past the deadline the rest is negative and would turn into a huge unsigned timeout; clamped
    // to 0, it still lets processes that have already ended pass.
    if (!process->Wait(static_cast<uint32_t>(std::max<int64_t>(0, left)))) return false;
  }
  return true;
}

size_t TestProcesses::size() {
  std::lock_guard lock(mutex_);
  return processes_.size();
}

OsResult<std::unique_ptr<Process>> TrackingLauncher::Track(
    OsResult<std::unique_ptr<Process>> started) {
  if (started) {
    auto copy = (*started)->Duplicate();
    if (!copy) {
      // Untracked it could outlive the test: end it and fail the start.
      (*started)->Terminate(win::kProcessAborted);
      (*started)->Wait(kInfiniteWait);
      return OsResult<std::unique_ptr<Process>>::Fail(copy.error());
    }
    processes_.Add(std::move(copy).value());
  }
  return started;
}

OsResult<std::unique_ptr<Process>> TrackingLauncher::Start(const ProcessStartOptions& options) {
  return Track(launcher_.Start(options));
}

OsResult<std::unique_ptr<Process>> TrackingLauncher::StartWithEnvironment(
    const ProcessStartOptions& options, const std::vector<std::string>& environment) {
  return Track(launcher_.StartWithEnvironment(options, environment));
}

OsResult<std::unique_ptr<Process>> TrackingLauncher::Open(uint32_t process_id) {
  return launcher_.Open(process_id);
}

OsResult<std::unique_ptr<Process>> TrackingLauncher::OpenToQuery(uint32_t process_id) {
  return launcher_.OpenToQuery(process_id);
}

OsResult<std::unique_ptr<Job>> TrackingLauncher::CreateKillOnCloseJob() {
  return launcher_.CreateKillOnCloseJob();
}

}  // namespace ferrowyn::testing
