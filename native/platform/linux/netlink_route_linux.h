#pragma once

#include <cstdint>

#include "native/platform/os_result.h"

namespace ferrowyn {

// Asks the kernel (RTM_GETROUTE over netlink) which interface the route to the IPv4 address
// (network byte order) leaves through.
OsResult<uint32_t> RouteOutputInterface(uint32_t address_be);

}  // namespace ferrowyn
