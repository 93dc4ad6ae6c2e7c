/*
 * Feeds damaged bytes to the message and method codecs and expects an error result, not a crash.
 * Hand-written cases check the error texts and the nesting limit. Samples supplies valid
 * encodings, which one test cuts at each possible length and another mutates at random. Both pass
 * the bytes to DecodeAllWays, which runs all three decoders and checks that decoded values, calls
 * and success envelopes can be encoded and decoded again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "native/channel/standard_message_codec.h"
#include "native/channel/standard_method_codec.h"

namespace ferrowyn {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds nested containers from their opening bytes: the unit 0x0C, 0x01 opens a list of one
// element, so 129 repeats and a 0x00 tail give 129 lists around a null, 259 bytes long.
Bytes Repeat(const Bytes& unit, size_t times, const Bytes& tail) {
  Bytes bytes;
  for (size_t i = 0; i < times; ++i) bytes.insert(bytes.end(), unit.begin(), unit.end());
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

TEST(MalformedInputTest, RefusedWithAClearMessage) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;
  };
  // An offset is part of the expected text where the exact stopping point matters. A failed read
  // leaves the reader where it was, so the short int32 reports offset 1, just after its type byte,
  // while the double cut after its padding reports offset 8. The forged sizes claim far more
  // elements than there are bytes and must be refused before memory is reserved for them.
  const std::vector<Case> cases = {
      {"empty", {}, "truncated message at offset 0"},
      {"short int32", {0x03, 0x01, 0x00}, "truncated message at offset 1"},
      {"short int64", {0x04, 1, 2, 3, 4, 5, 6, 7}, "truncated message at offset 1"},
      {"double without padding room", {0x06, 0, 0}, "truncated message at offset 1"},
      {"double cut after padding",
       {0x06, 0, 0, 0, 0, 0, 0, 0, 1, 2},
       "truncated message at offset 8"},
      {"unknown type byte", {0x63}, "unknown type byte 99 at offset 0"},
      {"unknown type byte in a list", {0x0C, 0x01, 0xC8}, "unknown type byte 200 at offset 2"},
      {"large integer as text", {0x05, 0x01, '1'}, "unsupported type byte 5"},
      {"float32 list", {0x0E, 0x00}, "unsupported type byte 14"},
      {"trailing bytes", {0x00, 0x00}, "trailing bytes at offset 1"},
      {"string longer than the message", {0x07, 0x05, 'a'}, "truncated message"},
      {"cut two-byte size", {0x07, 0xFE, 0x01}, "truncated message at offset 1"},
      {"cut four-byte size", {0x07, 0xFF, 0x01, 0x00}, "truncated message at offset 1"},
      {"forged huge list", {0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, "truncated message"},
      {"forged huge map", {0x0D, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}, "truncated message"},
      {"forged huge uint8 list", {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "truncated message"},
      {"forged int64 list size",
       {0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8},
       "truncated message"},
      {"int32 list cut inside an element", {0x09, 0x01, 0, 0, 1, 2}, "truncated message"},
      {"map missing a value", {0x0D, 0x01, 0x00}, "truncated message at offset 2"},
      {"map short of entries", {0x0D, 0x02, 0x00, 0x00}, "truncated message"},
      {"nesting too deep", Repeat({0x0C, 0x01}, 129, {0x00}), "nesting deeper than 128 levels"},
      {"maps nesting too deep", Repeat({0x0D, 0x01, 0x00}, 129, {0x00}), "nesting deeper than 128"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodeResult<EncodableValue> decoded = StandardMessageCodec::Decode(c.bytes);
    // Ends the test at the first input that decodes, because the next line needs an error to read.
    ASSERT_FALSE(decoded.ok());
    // Matches a part of the message, so a case may leave out the offset.
    EXPECT_NE(decoded.error().find(c.error), std::string::npos) << decoded.error();
  }
}

TEST(MalformedInputTest, NestingUpToTheLimitIsAccepted) {
  // The innermost of the 128 lists is at depth 127 and its null at depth 128. One more list is the
  // refused case above, so the two tests fix the limit from both sides.
  EXPECT_TRUE(StandardMessageCodec::Decode(Repeat({0x0C, 0x01}, 128, {0x00})).ok());
}

// Valid encodings to cut and mutate: every kind of value, a call and both envelopes.
std::vector<Bytes> Samples() {
  // The value 1 << 40 does not fit 32 bits and so covers the int64 encoding, while 443 covers
  // int32. The last entry has an integer key and a mixed list as its value.
  const EncodableValue nested(EncodableMap{
      {"address", "example.org"},
      {"port", 443},
      {"big", int64_t{1} << 40},
      {"ratio", 0.25},
      {"bytes", std::vector<uint8_t>{1, 2, 3}},
      {"ints", std::vector<int32_t>{7, -7}},
      {"longs", std::vector<int64_t>{1, -1}},
      {"doubles", std::vector<double>{1.5}},
      {EncodableValue(1), EncodableValue(EncodableList{true, false, EncodableValue(), "s"})},
  });
  // EveryTruncationIsRefused relies on this order: samples 0 to 2 are plain messages, 3 is a call,
  // and 4 and 5 are envelopes. The string of 300 characters needs a size prefix of more than one
  // byte, so cuts also fall inside the prefix.
  return {
      StandardMessageCodec::Encode(nested),
      StandardMessageCodec::Encode(EncodableValue(std::string(300, 'x'))),
      StandardMessageCodec::Encode(EncodableValue(EncodableList{EncodableValue(2.0), nested})),
      StandardMethodCodec::EncodeMethodCall(MethodCall{"connectReality", nested}),
      StandardMethodCodec::EncodeSuccessEnvelope(nested),
      StandardMethodCodec::EncodeErrorEnvelope("code", "message", nested),
  };
}

// Decodes bytes every way the channel does; what decodes must encode and decode again.
void DecodeAllWays(const Bytes& bytes) {
  DecodeResult<EncodableValue> value = StandardMessageCodec::Decode(bytes);
  if (value.ok()) {
    // Only success is checked, not equal bytes: a small number that arrived as int64 is written
    // back as int32, which gives a shorter message.
    EXPECT_TRUE(StandardMessageCodec::Decode(StandardMessageCodec::Encode(value.value())).ok());
  }
  DecodeResult<MethodCall> call = StandardMethodCodec::DecodeMethodCall(bytes);
  if (call.ok()) {
    EXPECT_TRUE(
        StandardMethodCodec::DecodeMethodCall(StandardMethodCodec::EncodeMethodCall(call.value()))
            .ok());
  }
  DecodeResult<MethodEnvelope> envelope = StandardMethodCodec::DecodeEnvelope(bytes);
  if (!envelope.ok()) {
    EXPECT_FALSE(envelope.error().empty());
  } else if (envelope.value().IsSuccess()) {
    EXPECT_TRUE(StandardMethodCodec::DecodeEnvelope(
                    StandardMethodCodec::EncodeSuccessEnvelope(envelope.value().value))
                    .ok());
  }
}

TEST(MalformedInputTest, EveryTruncationIsRefused) {
  const std::vector<Bytes> samples = Samples();
  for (size_t s = 0; s < samples.size(); ++s) {
    const Bytes& sample = samples[s];
    // Starts with the empty input and stops one byte short of the whole sample, which would be
    // valid.
    for (size_t length = 0; length < sample.size(); ++length) {
      SCOPED_TRACE("sample " + std::to_string(s) + " cut to " + std::to_string(length));
      const Bytes cut(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(length));
      // Each sample is one self-delimiting layout, so no proper prefix may decode as its kind.
      if (s < 3) {
        EXPECT_FALSE(StandardMessageCodec::Decode(cut).ok());
      } else if (s == 3) {
        EXPECT_FALSE(StandardMethodCodec::DecodeMethodCall(cut).ok());
      } else {
        EXPECT_FALSE(StandardMethodCodec::DecodeEnvelope(cut).ok());
      }
      // A cut sample may happen to be valid for one of the other decoders, so here it only has to
      // pass the general checks.
      DecodeAllWays(cut);
    }
  }
}

TEST(MalformedInputTest, RandomMutationsNeverCrash) {
  const std::vector<Bytes> samples = Samples();
  // The fixed seed gives the same engine output on each run, so a failure can be repeated with the
  // same standard library.
  std::mt19937 random(20240611);
  // Returns an index from 0 to bound - 1. The bound must not be 0, as the subtraction would wrap
  // around to the largest size_t.
  auto pick = [&random](size_t bound) {
    return std::uniform_int_distribution<size_t>(0, bound - 1)(random);
  };
  for (int round = 0; round < 5000; ++round) {
    Bytes bytes = samples[pick(samples.size())];
    const size_t edits = 1 + pick(4);
    // Erasing can use up a short sample, and pick must not be called with an empty buffer's size.
    for (size_t e = 0; e < edits && !bytes.empty(); ++e) {
      const size_t at = pick(bytes.size());
      switch (pick(4)) {
        case 0:
          bytes[at] = static_cast<uint8_t>(pick(256));
          break;
        case 1:
          // Flips a single bit, which can turn one valid type into another: 0x0C with bit 3
          // flipped is 0x04, a list read as an int64.
          bytes[at] ^= static_cast<uint8_t>(1u << pick(8));
          break;
        case 2:
          // Inserting or erasing a byte shifts all that follows, so sizes and padding no longer
          // match the data.
          bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       static_cast<uint8_t>(pick(256)));
          break;
        default:
          bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at));
          break;
      }
    }
    DecodeAllWays(bytes);
  }
}

}  // namespace
}  // namespace ferrowyn
