#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "native/channel/byte_reader.h"
#include "native/channel/byte_writer.h"
#include "native/channel/decode_result.h"
#include "native/channel/encodable_value.h"

namespace ferrowyn {

// The toolkit's standard binary message format: one type byte, then the payload in little-endian
// order; strings, lists and maps carry a size prefix; float64 values and typed lists are aligned
// relative to the start of the message. Integers that fit 32 bits always travel as int32.
//
// Decoding refuses malformed input with a message: truncation, unknown or unsupported type bytes
// (5, large integers as text; 14, float32 lists), sizes larger than the bytes left, nesting deeper
// than kMaxNestingDepth, and bytes left over after the value.
class StandardMessageCodec {
 public:
  static constexpr int kMaxNestingDepth = 128;

  static std::vector<uint8_t> Encode(const EncodableValue& value);
  static DecodeResult<EncodableValue> Decode(std::span<const uint8_t> message);

  // One value inside a larger message (the method codec's building block). ReadValue leaves the
  // reader after the value and does not mind bytes that follow.
  static void WriteValue(ByteWriter& writer, const EncodableValue& value);
  static DecodeResult<EncodableValue> ReadValue(ByteReader& reader);
};

}  // namespace ferrowyn
