// The request helper program: one HTTPS GET through the local proxy, its outcome written as one
// line on standard output (https_get_protocol_linux.h).
#include <curl/curl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "native/platform/linux/curl_https_get_linux.h"
#include "native/platform/linux/https_get_protocol_linux.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto request = ferrowyn::ParseHttpsGetArguments(arguments);
  if (!request) return 2;
  const ferrowyn::OsResult<uint32_t> outcome =
      curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK
          ? ferrowyn::CurlHttpsGet(*request)
          : ferrowyn::OsResult<uint32_t>::Fail(ferrowyn::win::kWinHttpInternalError);
  const std::string answer = ferrowyn::FormatHttpsGetAnswer(outcome);
  return write(STDOUT_FILENO, answer.data(), answer.size()) == static_cast<ssize_t>(answer.size())
             ? 0
             : 1;
}
