#include <memory>
#include <string>

#include "native/runner/process_identity.h"
#include "native/runner/recovery_watcher.h"
#include "native/runner/runner_names.h"

namespace ferrowyn {
namespace {

// True when the event was set before the child ended and before the deadline; an event that is
// set by the time the child is seen to have ended still counts. One wait on both, no polling.
bool WaitForReady(NamedEvent& ready, Process& child) {
  auto first = child.WaitAnyOrEnd({&ready}, kWatcherHandshakeMs);
  return (first && *first == 0) || ready.IsSignalled();
}

}  // namespace

bool StartRecoveryWatcher(RecoveryPlatform& platform) {
  const std::string own_path = GetOwnExecutablePath(platform.env);
  const uint32_t own_id = platform.env.ProcessId();
  uint64_t own_time = 0;
  if (auto self = platform.launcher.Open(own_id)) own_time = GetProcessCreationTime(**self);
  if (own_path.empty() || own_time == 0) return false;

  // A new event only: one that exists already belongs to someone else.
  auto ready = platform.named_objects.CreateNamedEvent(RecoveryEventName(own_id, own_time));
  if (!ready) return false;

  ProcessStartOptions options;
  options.program = own_path;
  options.arguments = {kWatchParentArgument, std::to_string(own_id), std::to_string(own_time)};
  auto child = platform.launcher.Start(options);
  if (!child) return false;

  const bool confirmed = WaitForReady(**ready, **child);
  if (!confirmed) (*child)->Terminate(1);
  return confirmed;
}

}  // namespace ferrowyn
