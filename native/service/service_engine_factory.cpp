#include "native/engine/vpn_runtime.h"
#include "native/service/tun_engine.h"

namespace ferrowyn {
namespace {

// The connection engine in service mode: its connects run mihomo with the TUN adapter in this
// process and never touch a user's proxy settings.
class ServiceModeEngine : public TunEngine {
 public:
  ServiceModeEngine(const VpnRuntimePlatform& platform, VpnRuntimeSettings settings)
      : runtime_(EngineRole::kService, platform, std::move(settings)) {}

  RuntimeResult Connect(const EncodableValue& arguments) override {
    return runtime_.Connect(&arguments);
  }
  RuntimeResult Disconnect() override { return runtime_.Disconnect(); }
  RuntimeResult GetState() override { return runtime_.GetState(); }
  bool CheckHealth() override { return runtime_.CheckHealth(); }
  uint32_t LocalPort() override { return runtime_.LocalPort(); }

 private:
  VpnRuntime runtime_;
};

}  // namespace

std::unique_ptr<TunEngine> MakeServiceEngine(const VpnRuntimePlatform& platform,
                                             VpnRuntimeSettings settings) {
  return std::make_unique<ServiceModeEngine>(platform, std::move(settings));
}

}  // namespace ferrowyn
