#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ferrowyn {

// The local pipe between the runner and the TUN service. Each exchange is one connection that
// carries one TunRequest and one TunReply. Windows: "\\.\pipe\Ferrowyn.Tun.v1".
inline constexpr std::string_view kTunPipeName = "Ferrowyn.Tun.v1";

// The service the pipe belongs to; its server process must be this service's process.
inline constexpr std::string_view kTunServiceName = "FerrowynTun";

// Opens both records.
inline constexpr uint32_t kTunMagic = 0x46570001u;

inline constexpr size_t kTunRequestSize = 880;
inline constexpr size_t kTunReplySize = 272;

enum class TunCommand : uint32_t {
  kConnect = 1,
  kDisconnect = 2,
  kStatus = 3,
};

// The state of the service's engine after a request.
enum class TunReplyState : uint32_t {
  kIdle = 0,       // engine "idle"
  kBusy = 1,       // engine "connecting" or "disconnecting"
  kConnected = 2,  // engine "connected"
  kError = 3,      // engine "error", or anything else
};

}  // namespace ferrowyn
