#include "native/engine/prepare_vpn_result.h"

namespace ferrowyn {

RuntimeResult MakePrepareVpnResult() {
  EncodableMap value;
  value.Set(EncodableValue("requestedPermission"), EncodableValue(false));
  return SuccessResult(EncodableValue(std::move(value)));
}

}  // namespace ferrowyn
