#include "native/service/tun_engine.h"

namespace ferrowyn {
namespace {

// Stands in for the connection engine until the service is built with it: every connect is
// refused with an engine error, so a runner gets a clear 1201 answer instead of a silent one.
class EngineNotBuilt : public TunEngine {
 public:
  RuntimeResult Connect(const EncodableValue&) override {
    return ErrorResult("engine_unavailable",
                       "This build of the TUN service has no connection engine.");
  }
  RuntimeResult Disconnect() override { return SuccessResult(); }
  RuntimeResult GetState() override { return SuccessResult(EncodableValue(std::string("idle"))); }
  bool CheckHealth() override { return false; }
  uint32_t LocalPort() override { return 0; }
};

}  // namespace

std::unique_ptr<TunEngine> MakeServiceEngine() { return std::make_unique<EngineNotBuilt>(); }

}  // namespace ferrowyn
