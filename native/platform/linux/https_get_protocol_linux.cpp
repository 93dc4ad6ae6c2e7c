/*
 * Carries one HTTPS request and its outcome across a process boundary as text: the request as
 * seven program arguments, the outcome as one line. Each direction has a writer and a reader here,
 * and the two must change together, since arguments are matched by position and the answer by its
 * leading word. The readers answer malformed input with nullopt.
 */
#include "native/platform/linux/https_get_protocol_linux.h"

#include <charconv>
#include <limits>

namespace ferrowyn {
namespace {

constexpr size_t kArgumentCount = 7;
constexpr std::string_view kStatusWord = "status ";
constexpr std::string_view kErrorWord = "error ";

// The whole text must be one number that fits the type: for uint16_t, "443" gives 443, while "",
// "443x" and "65536" give nullopt.
template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::vector<std::string> HttpsGetArguments(const HttpsProxyRequest& request) {
  return {request.host,
          std::to_string(request.port),
          request.path,
          std::to_string(request.proxy_port),
          request.user_agent,
          request.ca_bundle_path,
          std::to_string(request.phase_timeout_ms)};
}

std::optional<HttpsProxyRequest> ParseHttpsGetArguments(const std::vector<std::string>& arguments) {
  // Checked first, because the fixed indexes below rely on it.
  if (arguments.size() != kArgumentCount) return std::nullopt;
  const auto port = ParseNumber<uint16_t>(arguments[1]);
  const auto proxy_port = ParseNumber<uint16_t>(arguments[3]);
  const auto phase_timeout_ms = ParseNumber<uint32_t>(arguments[6]);
  if (!port || !proxy_port || !phase_timeout_ms) return std::nullopt;
  HttpsProxyRequest request;
  request.host = arguments[0];
  request.port = *port;
  request.path = arguments[2];
  request.proxy_port = *proxy_port;
  request.user_agent = arguments[4];
  request.ca_bundle_path = arguments[5];
  request.phase_timeout_ms = *phase_timeout_ms;
  return request;
}

std::string FormatHttpsGetAnswer(const OsResult<uint32_t>& outcome) {
  return outcome ? std::string(kStatusWord) + std::to_string(*outcome) + "\n"
                 : std::string(kErrorWord) + std::to_string(outcome.error()) + "\n";
}

std::optional<OsResult<uint32_t>> ParseHttpsGetAnswer(std::string_view answer) {
  // The closing newline marks a complete answer: "status 20", cut off from "status 200\n", would
  // otherwise read as status 20.
  if (answer.empty() || answer.back() != '\n') return std::nullopt;
  answer.remove_suffix(1);
  if (answer.starts_with(kStatusWord)) {
    const auto status = ParseNumber<uint32_t>(answer.substr(kStatusWord.size()));
    if (status) return OsResult<uint32_t>::Ok(*status);
  } else if (answer.starts_with(kErrorWord)) {
    const auto error = ParseNumber<uint32_t>(answer.substr(kErrorWord.size()));
    // An error line carrying kSuccess contradicts itself and falls through to nullopt.
    if (error && *error != win::kSuccess) return OsResult<uint32_t>::Fail(*error);
  }
  return std::nullopt;
}

}  // namespace ferrowyn
