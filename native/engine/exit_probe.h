#pragma once

#include <cstdint>
#include <string>

#include "native/engine/exit_probe_settings.h"
#include "native/platform/https_client.h"
#include "native/platform/process.h"

namespace ferrowyn {

inline constexpr uint32_t kExitProbeTimeoutMs = 3000;

// Fetches https://<probe host>/generate_204 through mihomo's mixed listener on
// 127.0.0.1:local_port, so the request leaves through the VPN exit. True only for status 204
// while mihomo (the process, which may be null) still runs. The status, when asked for:
//   0      204 and mihomo runs
//   12152  another status code while mihomo runs (redirects are not followed)
//   1067   a status code was read but mihomo has ended (or no process was given)
//   other  the error number of the failed request step (for instance 12002 after 3 s)
// Reads no engine state; each phase of the request is limited to 3 s and nothing is retried.
bool ProbeExit(int32_t local_port, Process* mihomo_process, uint32_t* status = nullptr,
               HttpsClient& https = SystemHttpsClient(),
               const ExitProbeSettings& settings = BuildExitProbeSettings());

// The details text of a failed probe: the status in decimal, and when the request could not be
// run at all (12004) because the client lacks a part of the installation, that part in
// parentheses, e.g. "12004 (HTTPS helper missing: /opt/ferrowyn/ferrowyn_https_get)". A damaged
// installation then reads apart from an exit that cannot be reached.
std::string ExitProbeDetails(uint32_t status, HttpsClient& https = SystemHttpsClient());

}  // namespace ferrowyn
