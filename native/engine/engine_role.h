#pragma once

namespace ferrowyn {

// Which program the connection engine runs in. The runner's engine runs mihomo for system-proxy
// connects and asks the service for TUN ones; the service's engine runs mihomo with the TUN
// adapter and never touches the user's proxy settings.
enum class EngineRole { kRunner, kService };

}  // namespace ferrowyn
