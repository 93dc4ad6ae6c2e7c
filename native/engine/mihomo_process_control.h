#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "native/engine/runtime_result.h"
#include "native/platform/clock.h"
#include "native/platform/job.h"
#include "native/platform/local_network.h"
#include "native/platform/process.h"

namespace ferrowyn {

inline constexpr uint32_t kMihomoEarlyExitMs = 250;
inline constexpr uint32_t kMihomoStopWaitMs = 3000;
inline constexpr int kListenerPasses = 25;
inline constexpr uint32_t kListenerPassMs = 100;

// The long-running mihomo of one engine: its process, the kill-on-close job that holds it and its
// process id. The engine's lock serialises every call; nothing here locks.
class MihomoProcessControl {
 public:
  explicit MihomoProcessControl(ProcessLauncher& launcher = SystemProcessLauncher(),
                                LocalNetwork& network = SystemLocalNetwork(),
                                Clock& clock = SystemClock());
  // Ends mihomo (the job's kill-on-close).
  ~MihomoProcessControl();
  MihomoProcessControl(const MihomoProcessControl&) = delete;
  MihomoProcessControl& operator=(const MihomoProcessControl&) = delete;

  // Starts mihomo inside a fresh kill-on-close job; it runs no instruction before it belongs to
  // the job. Errors (a failed start leaves no job, no process and pid 0):
  //   "mihomo_job_failed"    the job could not be made, or the process not added or resumed
  //   "mihomo_start_failed"  the process could not be created (details: the error number)
  //   "mihomo_exited"        it ended within 250 ms (details: its exit code)
  RuntimeResult StartMihomo(const std::string& mihomo_path, const std::string& config_path);

  // Closes the job (which ends mihomo), terminates the process if it is still there and forgets
  // both. Never fails; with nothing running it changes nothing.
  void StopMihomo();

  // A process is held and has not ended.
  bool IsMihomoRunning();

  // A process is held and a zero-time wait reports it ended (a failed wait is not an end).
  bool HasMihomoEnded();

  // mihomo itself listens on exactly 127.0.0.1:local_port.
  bool IsListenerOpen(uint32_t local_port);

  // Up to 25 checks 100 ms apart; false at once when mihomo has ended.
  bool WaitForListener(uint32_t local_port);

  // After mihomo was found ended: the process handle is closed and the id cleared, the job is
  // kept for the next stop.
  void ForgetEndedProcess();

  // A second handle to mihomo for a probe that runs outside the engine's lock and only waits on
  // it; nullptr when no process is held or the handle cannot be made.
  std::unique_ptr<Process> OpenWaitHandle();

  uint32_t mihomo_pid() const { return mihomo_pid_; }
  bool has_process() const { return mihomo_process_ != nullptr; }
  bool has_job() const { return mihomo_job_ != nullptr; }

 private:
  ProcessLauncher& launcher_;
  LocalNetwork& network_;
  Clock& clock_;
  std::unique_ptr<Process> mihomo_process_;
  std::unique_ptr<Job> mihomo_job_;
  uint32_t mihomo_pid_ = 0;
};

}  // namespace ferrowyn
