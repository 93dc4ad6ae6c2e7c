#pragma once

#include <curl/curl.h>

#include <cstdint>

namespace ferrowyn {

// The WinHTTP error number for a failed transfer. The one place curl codes are translated.
uint32_t WinHttpErrorFromCurl(CURLcode code);

}  // namespace ferrowyn
