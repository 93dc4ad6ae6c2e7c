#pragma once

#include <cstdint>
#include <string>

#include "native/platform/os_result.h"

namespace ferrowyn {

// Questions about this machine's network: loopback ports, listeners, adapters and routes.
// Every call is synchronous, takes well under a second and keeps no state. Thread-safe.
class LocalNetwork {
 public:
  virtual ~LocalNetwork() = default;

  // A TCP port on 127.0.0.1 that is free now: `preferred` when it can be bound, else one the
  // system picks. The probe socket is closed again, so another program may take the port before
  // the caller uses it. `preferred` 0 asks for the system's pick at once.
  virtual OsResult<uint16_t> LoopbackPort(uint16_t preferred) = 0;

  // Whether the process `process_id` owns a TCP socket listening on exactly 127.0.0.1:`port`.
  // Listeners on 0.0.0.0, on IPv6 addresses, or of another process never count. Fails when the
  // tables cannot be read (for example the process has ended: kInvalidParameter).
  virtual OsResult<bool> ListenerOwnedBy(uint32_t process_id, uint16_t port) = 0;

  // The interface index of the adapter named exactly `name` (case-sensitive) when it is up.
  // kNotFound when there is no such adapter or it is down.
  virtual OsResult<uint32_t> AdapterIndexIfUp(const std::string& name) = 0;

  // The index of the interface that the system's best route to the IPv4 address (dotted
  // decimal, for example "1.1.1.1") leaves through. No packet is sent. kInvalidParameter for
  // text that is not an IPv4 address; kNetworkUnreachable when there is no route.
  virtual OsResult<uint32_t> BestRouteInterface(const std::string& ipv4) = 0;
};

// The machine's network (one shared instance).
LocalNetwork& SystemLocalNetwork();

}  // namespace ferrowyn
