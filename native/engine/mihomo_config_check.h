#pragma once

#include <cstdint>
#include <string>

#include "native/engine/runtime_result.h"
#include "native/platform/process.h"

namespace ferrowyn {

inline constexpr uint32_t kMihomoConfigCheckTimeoutMs = 10000;

// Lets mihomo test the configuration ("-t") and waits up to 10 s for its verdict:
//   "mihomo_config_check_failed"   the process could not be created (details: the error number)
//   "mihomo_config_check_timeout"  still running after 10 s; it is killed with exit code 1
//   "mihomo_config_invalid"        it ended with a code other than 0 (details: the code)
// The checking process is never kept beyond this call.
RuntimeResult CheckMihomoConfig(const std::string& mihomo_path, const std::string& config_path,
                                ProcessLauncher& launcher = SystemProcessLauncher());

}  // namespace ferrowyn
