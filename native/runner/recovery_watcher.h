#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "native/runner/recovery_platform.h"

namespace ferrowyn {

// How long the runner waits for its watcher to confirm, and how long the watcher waits for the
// single-instance mutex once its runner has ended.
inline constexpr uint32_t kWatcherHandshakeMs = 5000;
inline constexpr uint32_t kWatcherMutexWaitMs = 15000;

// Runner side: starts a second copy of this executable that watches this process and puts the
// user's proxy settings back once it ends, however it ends. True only when the watcher runs and
// has confirmed this process within kWatcherHandshakeMs; a watcher that did not is ended.
bool StartRecoveryWatcher(RecoveryPlatform& platform);

// Watcher side, given the argument list without the program path ("--watch-parent", the
// runner's id, its creation time): verifies the runner, confirms through the ready event, waits
// for the runner to end, then replays the proxy journal while holding the single-instance mutex
// and removes the runner's mihomo.yaml. 0 when the replay succeeded, 1 otherwise.
int RunWatchParent(const std::vector<std::string>& arguments, RecoveryPlatform& platform);

}  // namespace ferrowyn
