#pragma once

#include <memory>
#include <string>

#include "native/platform/https_client.h"

namespace ferrowyn {

// An HTTPS client that runs each request in the helper program at helper_path (empty: every
// request fails with kWinHttpInternalError). SystemHttpsClient() is one for the helper beside
// this program's executable. MissingPart() names the helper when it is not there or cannot be
// run, so that a damaged installation reads apart from a failed request.
std::unique_ptr<HttpsClient> MakeHelperHttpsClient(std::string helper_path);

}  // namespace ferrowyn
