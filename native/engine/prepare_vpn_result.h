#pragma once

#include "native/engine/runtime_result.h"

namespace ferrowyn {

// The answer to "prepareVpn": Windows asks for no permission, so it is always
// {"requestedPermission": false}.
RuntimeResult MakePrepareVpnResult();

}  // namespace ferrowyn
