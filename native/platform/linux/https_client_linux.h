#pragma once

#include <memory>
#include <string>

#include "native/platform/https_client.h"

namespace ferrowyn {

// An HTTPS client that runs each request in the helper program at helper_path (empty: every
// request fails with kWinHttpInternalError). SystemHttpsClient() is one for the helper beside
// this program's executable.
std::unique_ptr<HttpsClient> MakeHelperHttpsClient(std::string helper_path);

}  // namespace ferrowyn
