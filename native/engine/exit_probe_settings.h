#pragma once

#include <cstdint>
#include <string>

namespace ferrowyn {

// Where the exit probe's HTTPS GET "/generate_204" goes: a public connectivity-check host that
// answers it with status 204, and the trusted roots for its certificate (empty: the system's).
struct ExitProbeSettings {
  std::string host;
  uint16_t port = 443;
  std::string ca_bundle_path;
};

// The build's settings (FERROWYN_EXIT_PROBE_HOST, _PORT and _CA_BUNDLE).
const ExitProbeSettings& BuildExitProbeSettings();

}  // namespace ferrowyn
