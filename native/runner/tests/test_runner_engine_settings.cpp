// The engine settings of the program's test build: the build's, except where the test's
// environment names the exit probe's host, port and CA file and mihomo's preferred port
// (FERROWYN_TEST_PROBE_HOST, FERROWYN_TEST_PROBE_PORT, FERROWYN_TEST_PROBE_CA,
// FERROWYN_TEST_LOCAL_PORT).
#include <cstdlib>
#include <string>

#include "native/runner/runner_engine_settings.h"

namespace ferrowyn {
namespace {

const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

VpnRuntimeSettings RunnerEngineSettings() {
  VpnRuntimeSettings settings;
  if (const char* host = Variable("FERROWYN_TEST_PROBE_HOST")) settings.exit_probe.host = host;
  if (const char* port = Variable("FERROWYN_TEST_PROBE_PORT")) {
    settings.exit_probe.port = static_cast<uint16_t>(std::stoi(port));
  }
  if (const char* ca = Variable("FERROWYN_TEST_PROBE_CA")) settings.exit_probe.ca_bundle_path = ca;
  if (const char* port = Variable("FERROWYN_TEST_LOCAL_PORT")) {
    settings.preferred_local_port = static_cast<uint16_t>(std::stoi(port));
  }
  return settings;
}

}  // namespace ferrowyn
