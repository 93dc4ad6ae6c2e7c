#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "native/platform/job.h"
#include "native/platform/process.h"

namespace ferrowyn {

// The scripted life of one fake process, shared by every handle to it and by the test.
// Nothing runs and no time passes: a wait either sees the scripted end or times out at once.
// Thread-safe.
class FakeProcessState {
 public:
  explicit FakeProcessState(uint32_t id) : id_(id) {}

  uint32_t id() const { return id_; }

  // Script. The process ends by itself with exit_code at the first wait of at least within_ms
  // made while it is not suspended; std::nullopt: it runs until ended or terminated.
  void EndsWithin(std::optional<uint32_t> within_ms, uint32_t exit_code);
  void End(uint32_t exit_code);
  void SetCreationTime(OsResult<uint64_t> time);
  void SetImagePath(OsResult<std::string> path);
  void FailExitCodeWith(uint32_t error);  // win::kSuccess to read it again
  void FailWaitWith(uint32_t error);      // win::kSuccess to wait again
  void FailResumeWith(uint32_t error);
  void FailTerminateWith(uint32_t error);

  // Observations.
  bool running();
  bool suspended();
  bool in_job();
  std::optional<uint32_t> terminated_with();
  std::vector<uint32_t> wait_timeouts();

 private:
  friend class FakeProcess;
  friend class FakeJob;
  friend class FakeProcessLauncher;

  const uint32_t id_;
  std::mutex mutex_;
  bool running_ = true;
  bool suspended_ = false;
  bool in_job_ = false;
  uint32_t exit_code_ = 0;
  std::optional<uint32_t> ends_within_ms_;
  uint32_t scripted_exit_code_ = 0;
  std::optional<uint32_t> terminated_with_;
  std::vector<uint32_t> wait_timeouts_;
  OsResult<uint64_t> creation_time_ = OsResult<uint64_t>::Ok(0);
  OsResult<std::string> image_path_ = OsResult<std::string>::Ok("");
  uint32_t exit_code_error_ = 0;
  uint32_t wait_error_ = 0;
  uint32_t resume_error_ = 0;
  uint32_t terminate_error_ = 0;
};

// Hands out fake processes. By default every Start succeeds with a new running process (ids
// from 1000 up, creation time = id, image path = the program); a start handler decides
// otherwise. Open finds processes started here or added with AddProcess. Thread-safe.
class FakeProcessLauncher : public ProcessLauncher {
 public:
  // Called for each Start with the options and the state about to be used (freshly made, with
  // `suspended` already set): script it, or return an error to fail the start.
  using StartHandler = std::function<OsStatus(const ProcessStartOptions&, FakeProcessState&)>;

  OsResult<std::unique_ptr<Process>> Start(const ProcessStartOptions& options) override;
  OsResult<std::unique_ptr<Process>> Open(uint32_t process_id) override;
  OsResult<std::unique_ptr<Process>> OpenToQuery(uint32_t process_id) override;
  OsResult<std::unique_ptr<Job>> CreateKillOnCloseJob() override;

  void SetStartHandler(StartHandler handler);
  // A process that exists without having been started here (for Open).
  std::shared_ptr<FakeProcessState> AddProcess(uint32_t process_id);
  void FailJobCreationWith(uint32_t error);  // win::kSuccess to allow it again
  void FailJobAssignWith(uint32_t error);

  std::vector<ProcessStartOptions> starts();
  // The state of a process started or added here; nullptr when unknown.
  std::shared_ptr<FakeProcessState> process(uint32_t process_id);
  // The most recently started process; nullptr before the first start.
  std::shared_ptr<FakeProcessState> last_started();
  int live_jobs();

 private:
  friend class FakeJob;

  std::mutex mutex_;
  StartHandler start_handler_;
  uint32_t next_id_ = 1000;
  std::map<uint32_t, std::shared_ptr<FakeProcessState>> processes_;
  std::vector<ProcessStartOptions> starts_;
  std::shared_ptr<FakeProcessState> last_started_;
  uint32_t job_creation_error_ = 0;
  uint32_t job_assign_error_ = 0;
  int live_jobs_ = 0;
};

}  // namespace ferrowyn
