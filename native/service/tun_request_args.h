#pragma once

#include <array>
#include <cstdint>

#include "native/channel/encodable_value.h"
#include "native/engine/runtime_result.h"
#include "native/engine/tun_protocol.h"
#include "native/engine/tun_request.h"
#include "native/service/tun_engine.h"

namespace ferrowyn {

// The ConnectArguments map of a validated Connect request: each text field up to its NUL, the
// network "tcp", the routing mode from global_routing, the capture mode "tun" and the port.
EncodableValue TunRequestToConnectArgs(const TunRequest& request);

// The reply state for the engine's current state name; anything unknown is Error.
TunReplyState TunReplyStateCode(TunEngine& engine);

// A refused connect's reply message: the engine's message, then " (Windows error <details>)"
// when there are details; cut after 255 bytes and NUL-terminated.
std::array<uint8_t, 256> ConnectFailureMessage(const RuntimeResult& result);

// A fixed text as a reply message (NUL-terminated, cut after 255 bytes).
std::array<uint8_t, 256> ReplyMessage(std::string_view text);

}  // namespace ferrowyn
