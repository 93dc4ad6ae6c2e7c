#pragma once

namespace ferrowyn::ui {

// How mihomo routes traffic ("smart", "global" on the channel and in the store).
enum class MihomoRoutingMode { smart, global };
// How traffic reaches mihomo ("systemProxy", "tun" on the channel and in the store).
enum class WindowsCaptureMode { systemProxy, tun };

}  // namespace ferrowyn::ui
