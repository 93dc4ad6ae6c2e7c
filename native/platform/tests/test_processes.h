#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "native/platform/process.h"

namespace ferrowyn::testing {

// The processes a test started, directly or through the program under test. Destroying it ends
// those still running and waits for every one, so none outlives the test and races its clean-up
// (declare it after the test's folders, so it goes first). Thread-safe.
class TestProcesses {
 public:
  TestProcesses() = default;
  TestProcesses(const TestProcesses&) = delete;
  TestProcesses& operator=(const TestProcesses&) = delete;
  ~TestProcesses();

  void Add(std::unique_ptr<Process> process);
  // A process started by some other program for the test (a service started by its manager),
  // opened by id while it runs. False when it cannot be opened.
  bool AddById(ProcessLauncher& launcher, uint32_t process_id);

  // Waits until every process has ended on its own; false when one still runs after timeout_ms.
  bool WaitAll(uint32_t timeout_ms);
  size_t size();

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Process>> processes_;
};

// A launcher that starts through `launcher` and hands a handle of every process to `processes`.
class TrackingLauncher : public ProcessLauncher {
 public:
  TrackingLauncher(ProcessLauncher& launcher, TestProcesses& processes)
      : launcher_(launcher), processes_(processes) {}

  OsResult<std::unique_ptr<Process>> Start(const ProcessStartOptions& options) override;
  OsResult<std::unique_ptr<Process>> StartWithEnvironment(
      const ProcessStartOptions& options, const std::vector<std::string>& environment) override;
  OsResult<std::unique_ptr<Process>> Open(uint32_t process_id) override;
  OsResult<std::unique_ptr<Process>> OpenToQuery(uint32_t process_id) override;
  OsResult<std::unique_ptr<Job>> CreateKillOnCloseJob() override;

 private:
  OsResult<std::unique_ptr<Process>> Track(OsResult<std::unique_ptr<Process>> started);

  ProcessLauncher& launcher_;
  TestProcesses& processes_;
};

}  // namespace ferrowyn::testing
