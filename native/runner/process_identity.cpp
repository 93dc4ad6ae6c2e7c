/*
 * Folds failed lookups of a path or creation time into empty or zero, and derives an event name.
 */
#include "native/runner/process_identity.h"

#include "native/engine/utf16_length.h"

namespace ferrowyn {

std::string GetOwnExecutablePath(ProcessEnv& env) {
  auto path = env.ExecutablePath();
  // Counted in UTF-16 units, not bytes: 32767 passes, 32768 yields empty.
  if (!path || Utf16Length(*path) > kMaxExecutablePathLength) return std::string();
  return *path;
}

uint64_t GetProcessCreationTime(Process& process) {
  auto time = process.CreationTime();
  // Callers cannot tell a reported 0 from a failure.
  return time ? *time : 0;
}

std::string RecoveryEventName(uint32_t process_id, uint64_t creation_time) {
  return "Local\\Ferrowyn.Recovery." + std::to_string(process_id) + "." +
         std::to_string(creation_time);
}

}  // namespace ferrowyn
