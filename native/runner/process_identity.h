#pragma once

#include <cstdint>
#include <string>

#include "native/platform/process.h"
#include "native/platform/process_env.h"

namespace ferrowyn {

// The longest executable path the runner accepts (a buffer of 32768 characters).
inline constexpr size_t kMaxExecutablePathLength = 32767;

// The running executable's full path; empty when it cannot be had or is longer than
// kMaxExecutablePathLength characters.
std::string GetOwnExecutablePath(ProcessEnv& env);

// The process's creation time; 0 when the system cannot report it. Together with the process id
// it names one process even after the id has been reused.
uint64_t GetProcessCreationTime(Process& process);

// The name of the watcher's ready event for the runner with this id and creation time:
// "Local\Ferrowyn.Recovery.<pid>.<time>", both in decimal without leading zeros.
std::string RecoveryEventName(uint32_t process_id, uint64_t creation_time);

}  // namespace ferrowyn
