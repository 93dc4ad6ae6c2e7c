// Feeds arbitrary bytes to the request and reply decoders and checks; none may crash, and a
// decoded record must encode back to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "native/engine/tun_reply.h"
#include "native/engine/tun_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (auto request = ferrowyn::DecodeTunRequest(bytes)) {
    ferrowyn::ValidateTunRequest(*request);
    const auto encoded = ferrowyn::EncodeTunRequest(*request);
    if (!std::equal(encoded.begin(), encoded.end(), data)) std::abort();
  }
  if (auto reply = ferrowyn::DecodeTunReply(bytes)) {
    ferrowyn::TunReplyPassesChecks(*reply);
    if (ferrowyn::TunReplyMessage(*reply).size() > reply->message.size()) std::abort();
    const auto encoded = ferrowyn::EncodeTunReply(*reply);
    if (!std::equal(encoded.begin(), encoded.end(), data)) std::abort();
  }
  return 0;
}
