#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "native/platform/local_network.h"

namespace ferrowyn {

// Scripted answers about the network. Defaults: LoopbackPort gives the preferred port (or
// 49152 for 0), no listener, no adapter, no route. Thread-safe.
class FakeLocalNetwork : public LocalNetwork {
 public:
  OsResult<uint16_t> LoopbackPort(uint16_t preferred) override;
  OsResult<bool> ListenerOwnedBy(uint32_t process_id, uint16_t port) override;
  OsResult<uint32_t> AdapterIndexIfUp(const std::string& name) override;
  OsResult<uint32_t> BestRouteInterface(const std::string& ipv4) override;

  // Every following LoopbackPort returns this (a port or an error); std::nullopt: the default.
  void SetLoopbackPort(std::optional<OsResult<uint16_t>> result);
  // The listener of process_id on port is reported from the `after_calls`-th question on
  // (counting every ListenerOwnedBy call; 0: at once).
  void AddListener(uint32_t process_id, uint16_t port, int after_calls = 0);
  void FailListenerQueriesWith(uint32_t error);  // win::kSuccess to answer again
  void SetAdapter(const std::string& name, OsResult<uint32_t> index);
  void SetRoute(const std::string& ipv4, OsResult<uint32_t> interface_index);

  int listener_queries();

 private:
  std::mutex mutex_;
  std::optional<OsResult<uint16_t>> loopback_port_;
  std::map<std::pair<uint32_t, uint16_t>, int> listeners_;
  uint32_t listener_error_ = 0;
  int listener_queries_ = 0;
  std::map<std::string, OsResult<uint32_t>> adapters_;
  std::map<std::string, OsResult<uint32_t>> routes_;
};

}  // namespace ferrowyn
