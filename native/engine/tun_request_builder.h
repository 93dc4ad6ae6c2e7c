#pragma once

#include "native/engine/connection_profile.h"
#include "native/engine/tun_request.h"

namespace ferrowyn {

// Fills `request` as the Connect request for the profile. False when the network is not "tcp",
// a text does not fit its field with its NUL, or the result fails ValidateTunRequest. A text
// holding a NUL byte is seen by the service only up to that byte.
bool BuildTunRequest(const ConnectionProfile& profile, TunRequest& request);

}  // namespace ferrowyn
