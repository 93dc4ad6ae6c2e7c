// Linked only into the test build of the service program.
#include <charconv>
#include <string>

#include "native/service/service_runtime_settings.h"

namespace ferrowyn {
namespace {

// Host, port and CA bundle of the exit probe, as "host:port:ca-bundle-path".
constexpr char kExitProbeVariable[] = "FERROWYN_TEST_EXIT_PROBE";

}  // namespace

VpnRuntimeSettings ServiceRuntimeSettings(ProcessEnv& env) {
  VpnRuntimeSettings settings;
  const auto value = env.GetVariable(kExitProbeVariable);
  if (!value) return settings;
  const size_t first = value->find(':');
  const size_t second = first == std::string::npos ? first : value->find(':', first + 1);
  if (second == std::string::npos) return settings;
  uint16_t port = 0;
  const char* begin = value->data() + first + 1;
  const char* end = value->data() + second;
  const auto parsed = std::from_chars(begin, end, port);
  if (parsed.ec != std::errc() || parsed.ptr != end || port == 0) return settings;
  settings.exit_probe = ExitProbeSettings{value->substr(0, first), port, value->substr(second + 1)};
  return settings;
}

}  // namespace ferrowyn
