#pragma once

namespace ferrowyn::ui {

// How traffic is routed through the proxy engine.
enum class MihomoRoutingMode { smart, global };
// How the system's traffic reaches the proxy engine.
enum class WindowsCaptureMode { systemProxy, tun };

}  // namespace ferrowyn::ui
