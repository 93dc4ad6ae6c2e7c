/*
 * Wraps a one-entry map in a success result, so this reply never takes the error path.
 */
#include "native/engine/prepare_vpn_result.h"

#include "native/channel/vpn_channel_contract.h"

namespace ferrowyn {

RuntimeResult MakePrepareVpnResult() {
  EncodableMap value;
  value.Set(EncodableValue(vpn_channel::kRequestedPermission), EncodableValue(false));
  return SuccessResult(EncodableValue(std::move(value)));
}

}  // namespace ferrowyn
