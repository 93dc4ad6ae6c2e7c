#pragma once

namespace ferrowyn {

// The session-wide single-instance mutex of the runner. Every replay of the proxy journal outside
// a running runner's engine happens while its owner holds it.
inline constexpr char kClientMutexName[] = "Local\\Ferrowyn.Client";
// The main window's title; a second start looks for it to hand over.
inline constexpr char kMainWindowTitle[] = "Ferrowyn VPN";
// The first argument of the watcher's command line.
inline constexpr char kWatchParentArgument[] = "--watch-parent";
// The whole command-line tail of the one-shot recovery.
inline constexpr char kRecoverProxyArgument[] = "--recover-proxy";

}  // namespace ferrowyn
