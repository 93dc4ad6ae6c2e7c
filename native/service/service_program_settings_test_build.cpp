// Linked only into the test build of the service program.
#include <atomic>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "native/service/service_program_settings.h"

#include "native/engine/tun_protocol.h"

namespace ferrowyn {
namespace {

// Host, port and CA bundle of the exit probe, as "host:port:ca-bundle-path".
constexpr char kExitProbeVariable[] = "FERROWYN_TEST_EXIT_PROBE";
// A factor by which every sleep is shortened while the clock still counts it in full.
constexpr char kClockLapseVariable[] = "FERROWYN_TEST_CLOCK_LAPSE";
// The pipe's name when set and not empty, so that tests can run several services side by side.
constexpr char kTunPipeNameVariable[] = "FERROWYN_TUN_PIPE";

std::optional<uint32_t> ParseNumber(std::string_view text) {
  uint32_t value = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
  if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() || value == 0) {
    return std::nullopt;
  }
  return value;
}

// The machine's clock, with sleeps that pass `lapse` times faster than they count.
class LapseClock : public Clock {
 public:
  explicit LapseClock(uint32_t lapse) : lapse_(lapse) {}
  uint64_t NowMs() override { return SystemClock().NowMs() + skipped_.load(); }
  void SleepMs(uint64_t ms) override {
    const uint64_t slept = ms / lapse_;
    SystemClock().SleepMs(slept);
    skipped_.fetch_add(ms - slept);
  }

 private:
  const uint32_t lapse_;
  std::atomic<uint64_t> skipped_{0};
};

}  // namespace

VpnRuntimeSettings ServiceRuntimeSettings(ProcessEnv& env) {
  VpnRuntimeSettings settings;
  const auto value = env.GetVariable(kExitProbeVariable);
  if (!value) return settings;
  const size_t first = value->find(':');
  const size_t second = first == std::string::npos ? first : value->find(':', first + 1);
  if (second == std::string::npos) return settings;
  const auto port = ParseNumber(std::string_view(*value).substr(first + 1, second - first - 1));
  if (!port || *port > 65535) return settings;
  settings.exit_probe = ExitProbeSettings{value->substr(0, first), static_cast<uint16_t>(*port),
                                          value->substr(second + 1)};
  return settings;
}

Clock& ServiceProgramClock(ProcessEnv& env) {
  const auto value = env.GetVariable(kClockLapseVariable);
  const auto lapse = value ? ParseNumber(*value) : std::nullopt;
  if (!lapse) return SystemClock();
  static LapseClock clock(*lapse);
  return clock;
}

std::string ServiceTunPipeName(ProcessEnv& env) {
  const auto value = env.GetVariable(kTunPipeNameVariable);
  return value && !value->empty() ? *value : std::string(kTunPipeName);
}

}  // namespace ferrowyn
