#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/platform/https_client.h"
#include "native/platform/os_result.h"

namespace ferrowyn {

// The request helper program: the HTTPS client runs each request in it, so that the TLS
// libraries are loaded by a short-lived process instead of staying in the caller's.
inline constexpr char kHttpsGetProgramName[] = "ferrowyn_https_get";

// The helper's arguments for a request, and the request back from them (nullopt when they do
// not describe one).
std::vector<std::string> HttpsGetArguments(const HttpsProxyRequest& request);
std::optional<HttpsProxyRequest> ParseHttpsGetArguments(const std::vector<std::string>& arguments);

// The one line the helper writes on its standard output, and the outcome read back from it
// (nullopt for anything the helper would not have written).
std::string FormatHttpsGetAnswer(const OsResult<uint32_t>& outcome);
std::optional<OsResult<uint32_t>> ParseHttpsGetAnswer(std::string_view answer);

}  // namespace ferrowyn
