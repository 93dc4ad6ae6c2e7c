#pragma once

#include <cstdint>

#include "native/platform/https_client.h"
#include "native/platform/os_result.h"

namespace ferrowyn {

// One HTTPS GET through the local HTTP proxy with libcurl, as HttpsClient::HttpsGetViaProxy
// describes it. Only the request helper program links libcurl and calls this.
OsResult<uint32_t> CurlHttpsGet(const HttpsProxyRequest& request);

}  // namespace ferrowyn
