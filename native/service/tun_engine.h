#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "native/channel/encodable_value.h"
#include "native/engine/runtime_result.h"
#include "native/engine/vpn_runtime_platform.h"

namespace ferrowyn {

// The connection engine as the service drives it: the engine in service mode, whose connects
// run mihomo with the TUN adapter in this process. Connect, Disconnect and GetState run on the
// service thread; CheckHealth runs on a thread of its own at the same time.
class TunEngine {
 public:
  virtual ~TunEngine() = default;

  // Connects with a ConnectArguments map; on failure the result carries code, message and
  // details (a decimal error number or exit code, or empty).
  virtual RuntimeResult Connect(const EncodableValue& arguments) = 0;
  virtual RuntimeResult Disconnect() = 0;
  // Always a success whose value is the state's name ("idle", "connecting", "connected",
  // "disconnecting", "error"). Never waits for a running operation.
  virtual RuntimeResult GetState() = 0;
  // Whether traffic still reaches the exit.
  virtual bool CheckHealth() = 0;
  // The mixed port of the engine's mihomo while connected (the last one chosen otherwise).
  virtual uint32_t LocalPort() = 0;
};

// Builds the service's one engine at start-up; nullptr when it cannot be built.
using TunEngineFactory = std::function<std::unique_ptr<TunEngine>()>;

// The connection engine in service mode on the given facilities.
std::unique_ptr<TunEngine> MakeServiceEngine(const VpnRuntimePlatform& platform,
                                             VpnRuntimeSettings settings);

}  // namespace ferrowyn
