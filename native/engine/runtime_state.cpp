/*
 * Maps a state to its channel name through one switch on the raw number, which the enum overload
 * also goes through.
 */
#include "native/engine/runtime_state.h"

#include "native/channel/vpn_channel_contract.h"

namespace ferrowyn {

std::string_view RuntimeStateName(uint32_t state) {
  switch (state) {
    case static_cast<uint32_t>(RuntimeState::kIdle):
      return vpn_channel::kStateIdle;
    case static_cast<uint32_t>(RuntimeState::kConnecting):
      return vpn_channel::kStateConnecting;
    case static_cast<uint32_t>(RuntimeState::kConnected):
      return vpn_channel::kStateConnected;
    case static_cast<uint32_t>(RuntimeState::kDisconnecting):
      return vpn_channel::kStateDisconnecting;
    // Both kError and numbers outside the enum, such as 7, land here, so a name comes back for
    // every raw value.
    default:
      return vpn_channel::kStateError;
  }
}

std::string_view RuntimeStateName(RuntimeState state) {
  return RuntimeStateName(static_cast<uint32_t>(state));
}

}  // namespace ferrowyn
