#include "native/engine/runtime_state.h"

namespace ferrowyn {

std::string_view RuntimeStateName(uint32_t state) {
  switch (state) {
    case static_cast<uint32_t>(RuntimeState::kIdle):
      return "idle";
    case static_cast<uint32_t>(RuntimeState::kConnecting):
      return "connecting";
    case static_cast<uint32_t>(RuntimeState::kConnected):
      return "connected";
    case static_cast<uint32_t>(RuntimeState::kDisconnecting):
      return "disconnecting";
    default:
      return "error";
  }
}

std::string_view RuntimeStateName(RuntimeState state) {
  return RuntimeStateName(static_cast<uint32_t>(state));
}

}  // namespace ferrowyn
