/*
 * Runs mihomo once in its test mode and turns the way it ends into a result. A start failure, a
 * timeout and a non-zero exit code are kept apart by error code.
 */
#include "native/engine/mihomo_config_check.h"

#include <memory>
#include <string>

#include "native/engine/mihomo_launch_options.h"

namespace ferrowyn {

RuntimeResult CheckMihomoConfig(const std::string& mihomo_path, const std::string& config_path,
                                ProcessLauncher& launcher) {
  OsResult<std::unique_ptr<Process>> started =
      launcher.Start(MihomoDryCheckOptions(mihomo_path, config_path));
  if (!started) {
    return ErrorResult("mihomo_config_check_failed", "Unable to validate Mihomo config.",
                       std::to_string(started.error()));
  }
  std::unique_ptr<Process> process = std::move(started).value();
  // Success means the process ended in time; a wait that fails for another reason is handled like
  // a timeout.
  if (!process->Wait(kMihomoConfigCheckTimeoutMs).ok()) {
    process->Terminate(1);
    process->Wait(kMihomoConfigCheckTimeoutMs);  // so that no checker outlives the call
    return ErrorResult("mihomo_config_check_timeout", "Mihomo config validation timed out.");
  }
  const OsResult<uint32_t> exit_code = process->ExitCode();
  // An exit code that cannot be read counts as 1, so a config without a clear verdict is refused.
  const uint32_t code = exit_code.ok() ? exit_code.value() : 1;
  if (code != 0) {
    return ErrorResult("mihomo_config_invalid", "Mihomo rejected the generated config.",
                       std::to_string(code));
  }
  return SuccessResult();
}

}  // namespace ferrowyn
