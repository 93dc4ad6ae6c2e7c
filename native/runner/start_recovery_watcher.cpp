#include <algorithm>
#include <memory>
#include <string>

#include "native/runner/process_identity.h"
#include "native/runner/recovery_watcher.h"
#include "native/runner/runner_names.h"

namespace ferrowyn {
namespace {

// The watcher's end shows as its process handle; polled in short slices together with the event.
constexpr uint64_t kHandshakePollMs = 10;

// True when the event was set before the child ended and before the deadline; an event that is
// set by the time the child is seen to have ended still counts.
bool WaitForReady(NamedEvent& ready, Process& child, Clock& clock) {
  const uint64_t deadline = clock.NowMs() + kWatcherHandshakeMs;
  for (;;) {
    if (ready.IsSignalled()) return true;
    if (child.Wait(0).ok()) return ready.IsSignalled();
    const uint64_t now = clock.NowMs();
    if (now >= deadline) return ready.IsSignalled();
    clock.SleepMs(std::min(kHandshakePollMs, deadline - now));
  }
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

  const bool confirmed = WaitForReady(**ready, **child, platform.clock);
  if (!confirmed) (*child)->Terminate(1);
  return confirmed;
}

}  // namespace ferrowyn
