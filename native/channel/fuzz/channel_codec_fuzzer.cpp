/*
 * Feeds arbitrary bytes to the message, method-call and envelope decoders in turn. Input that a
 * decoder refuses is fine; input it accepts must survive an encode and a second decode, or the
 * process aborts so that the fuzzer records the input.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "native/channel/standard_message_codec.h"
#include "native/channel/standard_method_codec.h"

// Whatever decodes must encode again into bytes that decode.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using ferrowyn::StandardMessageCodec;
  using ferrowyn::StandardMethodCodec;
  const std::span<const uint8_t> input(data, size);

  auto value = StandardMessageCodec::Decode(input);
  // Checks only that the second decode succeeds, not that the values are equal.
  if (value && !StandardMessageCodec::Decode(StandardMessageCodec::Encode(value.value()))) {
    std::abort();
  }
  auto call = StandardMethodCodec::DecodeMethodCall(input);
  if (call &&
      !StandardMethodCodec::DecodeMethodCall(StandardMethodCodec::EncodeMethodCall(call.value()))) {
    std::abort();
  }
  auto envelope = StandardMethodCodec::DecodeEnvelope(input);
  if (envelope) {
    const auto& e = envelope.value();
    // Success and error envelopes have separate encoders, so the decoded kind picks which one to
    // use.
    const auto again = e.IsSuccess() ? StandardMethodCodec::EncodeSuccessEnvelope(e.value)
                                     : StandardMethodCodec::EncodeErrorEnvelope(
                                           e.error_code, e.error_message, e.error_details);
    if (!StandardMethodCodec::DecodeEnvelope(again)) std::abort();
  }
  return 0;
}
