/*
 * Simulates starting, opening, waiting on and ending processes without running anything. Each
 * process is one state object shared by its handles, its jobs and the launcher's map, so a change
 * made through one handle shows through the others. Start creates the state, lets the handler
 * script it, and only then registers it. The launcher and each state have their own mutex, and the
 * code here does not hold both at once.
 */
#include "native/platform/fakes/fake_process_launcher.h"

#include "native/platform/wait_any.h"

namespace ferrowyn {

void FakeProcessState::EndsWithin(std::optional<uint32_t> within_ms, uint32_t exit_code) {
  std::lock_guard lock(mutex_);
  // This only stores the script; FakeProcess::Wait applies it.
  ends_within_ms_ = within_ms;
  scripted_exit_code_ = exit_code;
}

void FakeProcessState::End(uint32_t exit_code) {
  std::lock_guard lock(mutex_);
  // The first end wins: ending a finished process again leaves its exit code alone.
  // terminated_with_ is not set here, which lets a test tell this end from a Terminate call.
  if (running_) {
    running_ = false;
    suspended_ = false;
    exit_code_ = exit_code;
  }
}

void FakeProcessState::SetCreationTime(OsResult<uint64_t> time) {
  std::lock_guard lock(mutex_);
  creation_time_ = std::move(time);
}

void FakeProcessState::SetImagePath(OsResult<std::string> path) {
  std::lock_guard lock(mutex_);
  image_path_ = std::move(path);
}

void FakeProcessState::FailExitCodeWith(uint32_t error) {
  std::lock_guard lock(mutex_);
  exit_code_error_ = error;
}

void FakeProcessState::FailWaitWith(uint32_t error) {
  std::lock_guard lock(mutex_);
  wait_error_ = error;
}

void FakeProcessState::FailResumeWith(uint32_t error) {
  std::lock_guard lock(mutex_);
  resume_error_ = error;
}

void FakeProcessState::FailTerminateWith(uint32_t error) {
  std::lock_guard lock(mutex_);
  terminate_error_ = error;
}

bool FakeProcessState::running() {
  std::lock_guard lock(mutex_);
  return running_;
}

bool FakeProcessState::suspended() {
  std::lock_guard lock(mutex_);
  return suspended_;
}

bool FakeProcessState::in_job() {
  std::lock_guard lock(mutex_);
  return in_job_;
}

std::optional<uint32_t> FakeProcessState::terminated_with() {
  std::lock_guard lock(mutex_);
  return terminated_with_;
}

std::vector<uint32_t> FakeProcessState::wait_timeouts() {
  std::lock_guard lock(mutex_);
  return wait_timeouts_;
}

// A handle to a shared fake process. It owns no process data beyond its rights, so destroying it
// neither ends the process nor changes its state.
class FakeProcess : public Process {
 public:
  // What a handle may do besides waiting, as the real handles keep it.
  enum class Rights { kWaitOnly, kWaitAndQuery, kAll };

  explicit FakeProcess(std::shared_ptr<FakeProcessState> state, Rights rights = Rights::kAll)
      : state_(std::move(state)), rights_(rights) {}

  uint32_t Id() const override { return state_->id(); }

  OsResult<std::unique_ptr<Process>> Duplicate() override {
    // The copy keeps this handle's rights, so duplicating a limited handle does not widen them.
    return OsResult<std::unique_ptr<Process>>::Ok(std::make_unique<FakeProcess>(state_, rights_));
  }

  OsResult<std::unique_ptr<Process>> DuplicateToWait() override {
    return OsResult<std::unique_ptr<Process>>::Ok(
        std::make_unique<FakeProcess>(state_, Rights::kWaitOnly));
  }

  // Decides at once, without blocking. After EndsWithin(500, 3), Wait(499) times out, while
  // Wait(500) ends the process with exit code 3. Time-outs do not add up: two waits of 300 both
  // time out.
  OsStatus Wait(uint32_t timeout_ms) override {
    std::lock_guard lock(state_->mutex_);
    // Recorded before the error check, so wait_timeouts() also lists waits that fail.
    state_->wait_timeouts_.push_back(timeout_ms);
    if (state_->wait_error_ != 0) {
      return OsStatus::Fail(state_->wait_error_);
    }
    // A suspended process cannot reach its scripted end until Resume. One that has already ended
    // skips this block and succeeds with any time-out.
    if (state_->running_ && !state_->suspended_ && state_->ends_within_ms_ &&
        timeout_ms >= *state_->ends_within_ms_) {
      state_->running_ = false;
      state_->exit_code_ = state_->scripted_exit_code_;
    }
    return state_->running_ ? OsStatus::Fail(win::kWaitTimeout) : OsStatus::Ok();
  }

  // Nothing runs and no time passes: an object signalled now wins, then the scripted end.
  OsResult<size_t> WaitAnyOrEnd(const std::vector<Waitable*>& objects,
                                uint32_t timeout_ms) override {
    if (!objects.empty()) {
      // The zero time-out only polls. When no object is signalled, the full time-out goes to the
      // process itself below.
      if (auto signalled = WaitAny(objects, 0)) return signalled;
    }
    const OsStatus ended = Wait(timeout_ms);
    // The index just past the objects stands for the process: with two objects, 0 or 1 names an
    // object and 2 means the process ended.
    if (ended.ok()) return OsResult<size_t>::Ok(objects.size());
    return OsResult<size_t>::Fail(ended.error());
  }

  OsResult<uint32_t> ExitCode() override {
    // rights_ is const, so it is checked without the lock, and a missing right takes precedence
    // over a scripted error.
    if (rights_ == Rights::kWaitOnly) {
      return OsResult<uint32_t>::Fail(win::kAccessDenied);
    }
    std::lock_guard lock(state_->mutex_);
    if (state_->exit_code_error_ != 0) {
      return OsResult<uint32_t>::Fail(state_->exit_code_error_);
    }
    // A process that has not ended, suspended ones included, yields kStillActive as a successful
    // result, not an error.
    return OsResult<uint32_t>::Ok(state_->running_ ? kStillActive : state_->exit_code_);
  }

  OsStatus Terminate(uint32_t exit_code) override {
    if (rights_ != Rights::kAll) {
      return OsStatus::Fail(win::kAccessDenied);
    }
    std::lock_guard lock(state_->mutex_);
    if (state_->terminate_error_ != 0) {
      return OsStatus::Fail(state_->terminate_error_);
    }
    // Terminating an ended process is refused, which keeps its first exit code and
    // terminated_with_ intact.
    if (!state_->running_) {
      return OsStatus::Fail(win::kAccessDenied);
    }
    state_->running_ = false;
    // An ended process must not stay marked as suspended, or a later Resume would succeed on it.
    state_->suspended_ = false;
    state_->exit_code_ = exit_code;
    state_->terminated_with_ = exit_code;
    return OsStatus::Ok();
  }

  OsStatus Resume() override {
    std::lock_guard lock(state_->mutex_);
    if (state_->resume_error_ != 0) {
      return OsStatus::Fail(state_->resume_error_);
    }
    // Resume works once per suspension; a second call, or one after the process has ended, gets
    // kInvalidHandle.
    if (!state_->suspended_) {
      return OsStatus::Fail(win::kInvalidHandle);
    }
    state_->suspended_ = false;
    return OsStatus::Ok();
  }

  OsResult<uint64_t> CreationTime() override {
    if (rights_ == Rights::kWaitOnly) {
      return OsResult<uint64_t>::Fail(win::kAccessDenied);
    }
    std::lock_guard lock(state_->mutex_);
    return state_->creation_time_;
  }

  OsResult<std::string> ImagePath() override {
    if (rights_ == Rights::kWaitOnly) {
      return OsResult<std::string>::Fail(win::kAccessDenied);
    }
    std::lock_guard lock(state_->mutex_);
    return state_->image_path_;
  }

  const std::shared_ptr<FakeProcessState>& state() const { return state_; }

 private:
  std::shared_ptr<FakeProcessState> state_;
  const Rights rights_;
};

// Ends its members when destroyed, like a kill-on-close job. It keeps a plain reference to the
// launcher, so the launcher must outlive every job it created.
class FakeJob : public Job {
 public:
  explicit FakeJob(FakeProcessLauncher& launcher) : launcher_(launcher) {}
  FakeJob(const FakeJob&) = delete;
  FakeJob& operator=(const FakeJob&) = delete;

  ~FakeJob() override {
    for (auto& member : members_) {
      std::lock_guard lock(member->mutex_);
      // Members that ended earlier keep their own exit code; the rest get 1. terminated_with_
      // stays empty, since no Terminate call was made.
      if (member->running_) {
        member->running_ = false;
        member->suspended_ = false;
        member->exit_code_ = 1;
      }
    }
    std::lock_guard lock(launcher_.mutex_);
    --launcher_.live_jobs_;
  }

  OsStatus Assign(Process& process) override {
    {
      // The inner block releases the launcher's mutex before the state's mutex is taken.
      std::lock_guard lock(launcher_.mutex_);
      if (launcher_.job_assign_error_ != 0) {
        return OsStatus::Fail(launcher_.job_assign_error_);
      }
    }
    // Only handles made by this fake carry a state to track, so another Process implementation is
    // rejected.
    auto* fake = dynamic_cast<FakeProcess*>(&process);
    if (fake == nullptr) {
      return OsStatus::Fail(win::kInvalidParameter);
    }
    std::lock_guard lock(fake->state()->mutex_);
    fake->state()->in_job_ = true;
    // The job shares the state, not the handle, so the caller may close the handle while the job
    // still controls the process.
    members_.push_back(fake->state());
    return OsStatus::Ok();
  }

 private:
  FakeProcessLauncher& launcher_;
  std::vector<std::shared_ptr<FakeProcessState>> members_;
};

OsResult<std::unique_ptr<Process>> FakeProcessLauncher::Start(const ProcessStartOptions& options) {
  using Result = OsResult<std::unique_ptr<Process>>;
  std::shared_ptr<FakeProcessState> state;
  StartHandler handler;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the handler decides, so starts() includes failed starts. The id is used up
    // too: if 1000 fails, the next start gets 1001.
    starts_.push_back(options);
    state = std::make_shared<FakeProcessState>(next_id_++);
    handler = start_handler_;
  }
  // No lock is needed for these writes, because no other thread can reach the state yet.
  state->suspended_ = options.suspended;
  state->creation_time_ = OsResult<uint64_t>::Ok(state->id());
  state->image_path_ = OsResult<std::string>::Ok(options.program);
  if (handler) {
    // Called without the launcher's mutex, so the handler may use the launcher without
    // deadlocking; the new process is not in the map yet. On failure the state is never
    // registered, and last_started() keeps its earlier value.
    const OsStatus decided = handler(options, *state);
    if (!decided) {
      return Result::Fail(decided.error());
    }
  }
  std::lock_guard lock(mutex_);
  processes_[state->id()] = state;
  last_started_ = state;
  return Result::Ok(std::make_unique<FakeProcess>(state));
}

OsResult<std::unique_ptr<Process>> FakeProcessLauncher::Open(uint32_t process_id) {
  std::lock_guard lock(mutex_);
  auto found = processes_.find(process_id);
  // Entries are not removed when a process ends, so an ended process can still be opened.
  if (found == processes_.end()) {
    return OsResult<std::unique_ptr<Process>>::Fail(win::kInvalidParameter);
  }
  return OsResult<std::unique_ptr<Process>>::Ok(std::make_unique<FakeProcess>(found->second));
}

OsResult<std::unique_ptr<Process>> FakeProcessLauncher::OpenToQuery(uint32_t process_id) {
  std::lock_guard lock(mutex_);
  auto found = processes_.find(process_id);
  if (found == processes_.end()) {
    return OsResult<std::unique_ptr<Process>>::Fail(win::kInvalidParameter);
  }
  // This handle can wait and read the exit code, times and path, but Terminate is refused.
  return OsResult<std::unique_ptr<Process>>::Ok(
      std::make_unique<FakeProcess>(found->second, FakeProcess::Rights::kWaitAndQuery));
}

OsResult<std::unique_ptr<Job>> FakeProcessLauncher::CreateKillOnCloseJob() {
  std::lock_guard lock(mutex_);
  if (job_creation_error_ != 0) {
    return OsResult<std::unique_ptr<Job>>::Fail(job_creation_error_);
  }
  // Balanced by the decrement in FakeJob's destructor, so live_jobs() counts jobs not yet
  // destroyed.
  ++live_jobs_;
  return OsResult<std::unique_ptr<Job>>::Ok(std::make_unique<FakeJob>(*this));
}

void FakeProcessLauncher::SetStartHandler(StartHandler handler) {
  std::lock_guard lock(mutex_);
  start_handler_ = std::move(handler);
}

std::shared_ptr<FakeProcessState> FakeProcessLauncher::AddProcess(uint32_t process_id) {
  auto state = std::make_shared<FakeProcessState>(process_id);
  state->creation_time_ = OsResult<uint64_t>::Ok(process_id);
  std::lock_guard lock(mutex_);
  // An id already in the map gets the new state, while older handles keep the previous one.
  // starts() and last_started() are not affected.
  processes_[process_id] = state;
  return state;
}

void FakeProcessLauncher::FailJobCreationWith(uint32_t error) {
  std::lock_guard lock(mutex_);
  job_creation_error_ = error;
}

void FakeProcessLauncher::FailJobAssignWith(uint32_t error) {
  std::lock_guard lock(mutex_);
  job_assign_error_ = error;
}

std::vector<ProcessStartOptions> FakeProcessLauncher::starts() {
  std::lock_guard lock(mutex_);
  return starts_;
}

std::shared_ptr<FakeProcessState> FakeProcessLauncher::process(uint32_t process_id) {
  std::lock_guard lock(mutex_);
  auto found = processes_.find(process_id);
  return found == processes_.end() ? nullptr : found->second;
}

std::shared_ptr<FakeProcessState> FakeProcessLauncher::last_started() {
  std::lock_guard lock(mutex_);
  return last_started_;
}

int FakeProcessLauncher::live_jobs() {
  std::lock_guard lock(mutex_);
  return live_jobs_;
}

}  // namespace ferrowyn
