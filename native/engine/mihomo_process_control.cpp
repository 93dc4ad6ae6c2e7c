/*
 * Owns the running mihomo from start to stop. StartMihomo makes the job, starts the process
 * suspended, adds it to the job, resumes it and watches briefly for an early exit; its failures go
 * through StopMihomo, which clears the shared state. WaitForListener then polls until that same
 * process owns the local port.
 */
#include "native/engine/mihomo_process_control.h"

#include <string>
#include <utility>

#include "native/engine/mihomo_launch_options.h"
#include "native/platform/win_errors.h"

namespace ferrowyn {
namespace {

constexpr char kJobFailedCode[] = "mihomo_job_failed";
constexpr char kJobFailedMessage[] = "Unable to supervise the VPN process.";

}  // namespace

// Only references are stored, so the launcher, network and clock must outlive this object.
MihomoProcessControl::MihomoProcessControl(ProcessLauncher& launcher, LocalNetwork& network,
                                           Clock& clock)
    : launcher_(launcher), network_(network), clock_(clock) {}

MihomoProcessControl::~MihomoProcessControl() { StopMihomo(); }

RuntimeResult MihomoProcessControl::StartMihomo(const std::string& mihomo_path,
                                                const std::string& config_path) {
  OsResult<std::unique_ptr<Job>> job = launcher_.CreateKillOnCloseJob();
  if (!job) {
    StopMihomo();
    return ErrorResult(kJobFailedCode, kJobFailedMessage);
  }
  // Storing the new job releases one still held, such as the job that ForgetEndedProcess leaves
  // behind.
  mihomo_job_ = std::move(job).value();

  OsResult<std::unique_ptr<Process>> started =
      launcher_.Start(MihomoRunOptions(mihomo_path, config_path));
  if (!started) {
    StopMihomo();
    return ErrorResult("mihomo_start_failed", "Unable to start Mihomo for Windows VPN.",
                       std::to_string(started.error()));
  }
  mihomo_process_ = std::move(started).value();
  mihomo_pid_ = mihomo_process_->Id();

  // The order matters: if Assign fails, Resume is not tried, so mihomo does not run outside the
  // job.
  if (!mihomo_job_->Assign(*mihomo_process_).ok() || !mihomo_process_->Resume().ok()) {
    StopMihomo();  // ends the process that is still suspended
    return ErrorResult(kJobFailedCode, kJobFailedMessage);
  }

  if (mihomo_process_->Wait(kMihomoEarlyExitMs).ok()) {
    const OsResult<uint32_t> exit_code = mihomo_process_->ExitCode();
    // The code is read before StopMihomo drops the process; one that cannot be read is reported as
    // 0.
    const uint32_t code = exit_code.ok() ? exit_code.value() : 0;
    StopMihomo();
    return ErrorResult("mihomo_exited", "Mihomo exited immediately after startup.",
                       std::to_string(code));
  }
  return SuccessResult();
}

void MihomoProcessControl::StopMihomo() {
  // Closing the job ends its members; the Terminate below also covers a process that was not added
  // to it.
  mihomo_job_.reset();
  if (mihomo_process_) {
    mihomo_process_->Terminate(0);
    mihomo_process_->Wait(kMihomoStopWaitMs);
    mihomo_process_.reset();
  }
  mihomo_pid_ = 0;
}

bool MihomoProcessControl::IsMihomoRunning() {
  // Not the exact opposite of HasMihomoEnded: without a process, or when the wait itself fails,
  // both return false.
  return mihomo_process_ && mihomo_process_->Wait(0).error() == win::kWaitTimeout;
}

bool MihomoProcessControl::HasMihomoEnded() {
  return mihomo_process_ && mihomo_process_->Wait(0).ok();
}

bool MihomoProcessControl::IsListenerOpen(uint32_t local_port) {
  // The range check comes before the cast to 16 bits, where 65979 would turn into 443.
  if (mihomo_pid_ == 0 || local_port == 0 || local_port > 65535) return false;
  const OsResult<bool> owned =
      network_.ListenerOwnedBy(mihomo_pid_, static_cast<uint16_t>(local_port));
  return owned.ok() && owned.value();
}

bool MihomoProcessControl::WaitForListener(uint32_t local_port) {
  // 25 passes of 100 ms give mihomo about 2.5 s, plus the time of the checks.
  for (int pass = 0; pass < kListenerPasses; ++pass) {
    if (!IsMihomoRunning()) return false;
    if (IsListenerOpen(local_port)) return true;
    clock_.SleepMs(kListenerPassMs);
  }
  return false;
}

void MihomoProcessControl::ForgetEndedProcess() {
  mihomo_process_.reset();
  mihomo_pid_ = 0;
}

std::unique_ptr<Process> MihomoProcessControl::OpenWaitHandle() {
  if (!mihomo_process_) return nullptr;
  // The duplicate has its own lifetime, so a probe can go on waiting on it after StopMihomo has
  // released the original.
  OsResult<std::unique_ptr<Process>> opened = mihomo_process_->DuplicateToWait();
  if (!opened) return nullptr;
  return std::move(opened).value();
}

}  // namespace ferrowyn
