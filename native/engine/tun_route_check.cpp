/*
 * Compares the TUN adapter's interface index with that of the best route; a failed lookup of
 * either means false.
 */
#include "native/engine/tun_route_check.h"

#include <string>

namespace ferrowyn {

bool CheckTunRoute(LocalNetwork& network) {
  const OsResult<uint32_t> adapter = network.AdapterIndexIfUp(std::string(kTunAdapterName));
  if (!adapter) return false;
  const OsResult<uint32_t> route = network.BestRouteInterface("1.1.1.1");
  return route.ok() && route.value() == adapter.value();
}

}  // namespace ferrowyn
