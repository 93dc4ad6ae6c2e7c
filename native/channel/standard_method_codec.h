#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "native/channel/decode_result.h"
#include "native/channel/encodable_value.h"
#include "native/channel/method_call.h"
#include "native/channel/method_envelope.h"

namespace ferrowyn {

// The toolkit's standard method format on top of the standard message format.
// Call: the method name as a string value, then the argument value.
// Success envelope: byte 0, then the value.
// Error envelope: byte 1, then the code (string), the message (string, or null when empty) and
// the details (any value); decoding also accepts a fourth element, a stack trace (string or null),
// which it drops.
class StandardMethodCodec {
 public:
  static std::vector<uint8_t> EncodeMethodCall(const MethodCall& call);
  static DecodeResult<MethodCall> DecodeMethodCall(std::span<const uint8_t> message);

  static std::vector<uint8_t> EncodeSuccessEnvelope(const EncodableValue& value);
  static std::vector<uint8_t> EncodeErrorEnvelope(const std::string& code,
                                                  const std::string& message,
                                                  const EncodableValue& details);
  static DecodeResult<MethodEnvelope> DecodeEnvelope(std::span<const uint8_t> envelope);
};

}  // namespace ferrowyn
