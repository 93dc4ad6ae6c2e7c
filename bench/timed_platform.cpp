/*
 * Builds the timing wrappers around a launcher's processes and jobs. A successful Start or Open
 * comes back inside a TimedProcess, whose blocking calls run under a ScopedWait on the shared
 * meter, and a new job comes back inside an UnwrappingJob. Failed results pass through unwrapped.
 * The wrappers keep a reference to the meter, so it must outlive them.
 */
#include "bench/timed_platform.h"

#include <utility>

namespace ferrowyn::bench {
namespace {

class TimedProcess : public Process {
 public:
  TimedProcess(std::unique_ptr<Process> inner, WaitMeter& meter)
      : inner_(std::move(inner)), meter_(meter) {}

  Process& inner() { return *inner_; }

  uint32_t Id() const override { return inner_->Id(); }
  OsResult<std::unique_ptr<Process>> Duplicate() override {
    // The copy is wrapped on the same meter; handed out bare, its waits would go uncounted.
    OsResult<std::unique_ptr<Process>> copy = inner_->Duplicate();
    if (!copy) return copy;
    return OsResult<std::unique_ptr<Process>>::Ok(
        std::make_unique<TimedProcess>(std::move(copy).value(), meter_));
  }
  OsResult<std::unique_ptr<Process>> DuplicateToWait() override {
    OsResult<std::unique_ptr<Process>> copy = inner_->DuplicateToWait();
    if (!copy) return copy;
    return OsResult<std::unique_ptr<Process>>::Ok(
        std::make_unique<TimedProcess>(std::move(copy).value(), meter_));
  }
  OsStatus Wait(uint32_t timeout_ms) override {
    // The scope ends after the inner call has produced its result, so the whole call is counted,
    // timeouts and failures included.
    ScopedWait wait(meter_);
    return inner_->Wait(timeout_ms);
  }
  OsResult<size_t> WaitAnyOrEnd(const std::vector<Waitable*>& objects,
                                uint32_t timeout_ms) override {
    ScopedWait wait(meter_);
    return inner_->WaitAnyOrEnd(objects, timeout_ms);
  }
  OsResult<uint32_t> ExitCode() override { return inner_->ExitCode(); }
  OsStatus Terminate(uint32_t exit_code) override {
    ScopedWait wait(meter_);
    return inner_->Terminate(exit_code);
  }
  OsStatus Resume() override {
    ScopedWait wait(meter_);
    return inner_->Resume();
  }
  OsResult<uint64_t> CreationTime() override { return inner_->CreationTime(); }
  OsResult<std::string> ImagePath() override { return inner_->ImagePath(); }

 private:
  std::unique_ptr<Process> inner_;
  WaitMeter& meter_;
};

// Hands the backend's own process to the backend's job.
class UnwrappingJob : public Job {
 public:
  UnwrappingJob(std::unique_ptr<Job> inner, WaitMeter& meter)
      : inner_(std::move(inner)), meter_(meter) {}
  ~UnwrappingJob() override {
    ScopedWait wait(meter_);  // closing the job ends mihomo
    // Members are destroyed after the destructor body's locals, so without this explicit reset the
    // close would fall outside the timed scope.
    inner_.reset();
  }
  OsStatus Assign(Process& process) override {
    // A process that is not a TimedProcess gives null here and is passed on as it is.
    auto* timed = dynamic_cast<TimedProcess*>(&process);
    return inner_->Assign(timed != nullptr ? timed->inner() : process);
  }

 private:
  std::unique_ptr<Job> inner_;
  WaitMeter& meter_;
};

OsResult<std::unique_ptr<Process>> Wrap(OsResult<std::unique_ptr<Process>> process,
                                        WaitMeter& meter) {
  // A failure has no value to move out, so it must leave before the wrapping below.
  if (!process) return process;
  return OsResult<std::unique_ptr<Process>>::Ok(
      std::make_unique<TimedProcess>(std::move(process).value(), meter));
}

}  // namespace

OsResult<std::unique_ptr<Process>> TimedLauncher::Start(const ProcessStartOptions& options) {
  // The scope covers the launch itself; Open below is forwarded untimed.
  ScopedWait wait(meter_);
  return Wrap(inner_.Start(options), meter_);
}

OsResult<std::unique_ptr<Process>> TimedLauncher::Open(uint32_t process_id) {
  return Wrap(inner_.Open(process_id), meter_);
}

OsResult<std::unique_ptr<Job>> TimedLauncher::CreateKillOnCloseJob() {
  OsResult<std::unique_ptr<Job>> job = inner_.CreateKillOnCloseJob();
  if (!job) return job;
  return OsResult<std::unique_ptr<Job>>::Ok(
      std::make_unique<UnwrappingJob>(std::move(job).value(), meter_));
}

}  // namespace ferrowyn::bench
