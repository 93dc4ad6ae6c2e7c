/*
 * Translates between the fixed-size records of the pipe and the values the engine works with. A
 * request's fields become the argument map for a connect, the name of the engine's state becomes a
 * reply code, and the text of a failed connect becomes a zero-terminated message. The functions
 * keep no state of their own.
 */
#include "native/service/tun_request_args.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "native/channel/vpn_channel_contract.h"

namespace ferrowyn {
namespace {

template <size_t N>
std::string FieldText(const std::array<uint8_t, N>& field) {
  // Without a zero byte, end is the field's end, so a completely filled field is taken whole.
  const auto end = std::find(field.begin(), field.end(), uint8_t{0});
  return std::string(field.begin(), end);
}

}  // namespace

EncodableValue TunRequestToConnectArgs(const TunRequest& request) {
  EncodableMap arguments;
  arguments.Set("address", FieldText(request.address));
  arguments.Set("uuid", FieldText(request.uuid));
  arguments.Set("sni", FieldText(request.sni));
  arguments.Set("public_key", FieldText(request.public_key));
  arguments.Set("short_id", FieldText(request.short_id));
  arguments.Set("fingerprint", FieldText(request.fingerprint));
  arguments.Set("flow", FieldText(request.flow));
  arguments.Set("network", "tcp");
  const vpn_channel::RoutingMode routing = request.global_routing != 0
                                               ? vpn_channel::RoutingMode::kGlobal
                                               : vpn_channel::RoutingMode::kSmart;
  arguments.Set(vpn_channel::kRoutingMode, std::string(vpn_channel::RoutingModeName(routing)));
  arguments.Set(vpn_channel::kCaptureMode,
                std::string(vpn_channel::CaptureModeName(vpn_channel::CaptureMode::kTun)));
  arguments.Set("port", static_cast<int32_t>(request.port));
  return EncodableValue(std::move(arguments));
}

TunReplyState TunReplyStateCode(TunEngine& engine) {
  const RuntimeResult state = engine.GetState();
  const auto* name = std::get_if<std::string>(&state.value);
  // An error result, an empty value or a number holds no text and counts as an error state.
  if (name == nullptr) {
    return TunReplyState::kError;
  }
  if (*name == "idle") {
    return TunReplyState::kIdle;
  }
  if (*name == "connecting" || *name == "disconnecting") {
    return TunReplyState::kBusy;
  }
  if (*name == "connected") {
    return TunReplyState::kConnected;
  }
  return TunReplyState::kError;
}

std::array<uint8_t, 256> ReplyMessage(std::string_view text) {
  std::array<uint8_t, 256> message{};
  // Leaves room for the final zero: a text of 300 bytes is cut to 255.
  const size_t length = std::min(text.size(), message.size() - 1);
  std::memcpy(message.data(), text.data(), length);
  return message;
}

std::array<uint8_t, 256> ConnectFailureMessage(const RuntimeResult& result) {
  std::string text = result.message;
  // The suffix is added before the cut, so with a long message it is the number that gets lost.
  if (!result.details.empty()) {
    text += " (Windows error " + result.details + ")";
  }
  return ReplyMessage(text);
}

}  // namespace ferrowyn
