#pragma once

#include <string_view>

#include "native/platform/local_network.h"

namespace ferrowyn {

// mihomo names its TUN adapter after the device in mihomo.yaml; the two must stay equal.
inline constexpr std::string_view kTunAdapterName = "Ferrowyn";

// True when the adapter "Ferrowyn" (exact case) is up and the best route to 1.1.1.1 leaves
// through it. No packet is sent.
bool CheckTunRoute(LocalNetwork& network = SystemLocalNetwork());

}  // namespace ferrowyn
