/*
 * Pins down the byte format of single encoded values from two sides. Round trips show that
 * decoding undoes encoding, while tables of fixed bytes catch a change that alters both directions
 * alike. In that format a type byte comes first, sizes and numbers are little-endian, and doubles
 * and the elements of wider typed lists are padded to a multiple of their own width, counted from
 * the start of the message.
 */
#include "native/channel/standard_message_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace ferrowyn {
namespace {

using Bytes = std::vector<uint8_t>;

// Encodes and decodes once. A failed decode is recorded as a non-fatal failure and gives a null
// value, so the caller's loop can go on to its next case without reading a result that holds none.
EncodableValue RoundTrip(const EncodableValue& value) {
  DecodeResult<EncodableValue> decoded =
      StandardMessageCodec::Decode(StandardMessageCodec::Encode(value));
  EXPECT_TRUE(decoded.ok()) << decoded.error();
  return decoded.ok() ? decoded.value() : EncodableValue();
}

TEST(StandardMessageCodecTest, EveryValueKindRoundTrips) {
  // Covers the empty form of each container as well as filled ones. The string with an embedded
  // zero byte is built with an explicit length, since a plain literal would end at that byte.
  const std::vector<EncodableValue> values = {
      EncodableValue(),
      EncodableValue(true),
      EncodableValue(false),
      EncodableValue(int32_t{0}),
      EncodableValue(std::numeric_limits<int32_t>::min()),
      EncodableValue(std::numeric_limits<int64_t>::max()),
      EncodableValue(std::numeric_limits<int64_t>::min()),
      EncodableValue(3.25),
      EncodableValue(-0.0),
      EncodableValue(std::numeric_limits<double>::infinity()),
      EncodableValue(""),
      EncodableValue("澜帆 vpn"),
      EncodableValue(std::string("a\0b", 3)),
      EncodableValue(std::vector<uint8_t>{}),
      EncodableValue(std::vector<uint8_t>{0, 1, 255}),
      EncodableValue(std::vector<int32_t>{-1, 0, std::numeric_limits<int32_t>::max()}),
      EncodableValue(std::vector<int64_t>{1, std::numeric_limits<int64_t>::min()}),
      EncodableValue(std::vector<double>{0.5, -1e300}),
      EncodableValue(EncodableList{}),
      EncodableValue(EncodableList{EncodableValue(1), EncodableValue("x"), EncodableValue(2.5),
                                   EncodableValue(EncodableList{EncodableValue()})}),
      EncodableValue(EncodableMap{}),
      EncodableValue(EncodableMap{{EncodableValue(7), EncodableValue(true)},
                                  {EncodableValue("k"), EncodableValue(std::vector<double>{1})}}),
  };
  for (const EncodableValue& value : values) {
    // Prints the encoded bytes with any failure, since the values in this table have no names.
    SCOPED_TRACE(::testing::PrintToString(StandardMessageCodec::Encode(value)));
    EXPECT_EQ(RoundTrip(value), value);
  }
}

TEST(StandardMessageCodecTest, NegativeZeroKeepsItsSign) {
  // Doubles compare -0.0 and 0.0 as equal, so the round trip test above would not notice a lost
  // sign. The sign bit has to be read directly.
  EXPECT_TRUE(std::signbit(std::get<double>(RoundTrip(EncodableValue(-0.0)))));
}

TEST(StandardMessageCodecTest, KnownEncodings) {
  struct Case {
    const char* name;
    EncodableValue value;
    Bytes bytes;
  };
  // The zeros before a double or a typed list's elements are padding. At top level the type byte
  // 0x06 sits at offset 0, so seven zeros bring the double to offset 8. Inside a list it sits at
  // offset 2, after the list's type byte and count, so five are enough. The int32 list needs two
  // zeros to reach offset 4.
  const std::vector<Case> cases = {
      {"null", EncodableValue(), {0x00}},
      {"true", EncodableValue(true), {0x01}},
      {"false", EncodableValue(false), {0x02}},
      {"int32 1", EncodableValue(1), {0x03, 0x01, 0x00, 0x00, 0x00}},
      {"int32 -2", EncodableValue(-2), {0x03, 0xFE, 0xFF, 0xFF, 0xFF}},
      {"small int64", EncodableValue(int64_t{5}), {0x03, 0x05, 0x00, 0x00, 0x00}},
      {"string hi", EncodableValue("hi"), {0x07, 0x02, 0x68, 0x69}},
      {"double at top level",
       EncodableValue(1.0),
       {0x06, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}},
      {"double in a list",
       EncodableValue(EncodableList{EncodableValue(1.0)}),
       {0x0C, 0x01, 0x06, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}},
      {"uint8 list", EncodableValue(std::vector<uint8_t>{9, 8}), {0x08, 0x02, 0x09, 0x08}},
      {"int32 list",
       EncodableValue(std::vector<int32_t>{1, -1}),
       {0x09, 0x02, 0, 0, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"int64 list keeps 8-byte elements",
       EncodableValue(std::vector<int64_t>{2}),
       {0x0A, 0x01, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}},
      {"map",
       EncodableValue(EncodableMap{{"a", EncodableValue()}}),
       {0x0D, 0x01, 0x07, 0x01, 0x61, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StandardMessageCodec::Encode(c.value), c.bytes);
    DecodeResult<EncodableValue> decoded = StandardMessageCodec::Decode(c.bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    // Compares the number and not the whole value: the int64 5 is written in the int32 form and so
    // comes back as another alternative than the one encoded.
    EXPECT_EQ(decoded.value().LongValue(-99), c.value.LongValue(-99));
  }
}

TEST(StandardMessageCodecTest, IntegersTakeTheNarrowestWidth) {
  struct Case {
    int64_t value;
    uint8_t type_byte;
  };
  // Two pairs on either side of the int32 limits. 2147483647 still fits four bytes and gives 5
  // bytes with its type byte; 2147483648 needs eight and gives 9.
  const Case cases[] = {
      {2147483647, 0x03}, {2147483648, 0x04}, {-2147483648LL, 0x03}, {-2147483649LL, 0x04}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const Bytes bytes = StandardMessageCodec::Encode(EncodableValue(c.value));
    EXPECT_EQ(bytes.front(), c.type_byte);
    EXPECT_EQ(bytes.size(), c.type_byte == 0x03 ? 5u : 9u);
    DecodeResult<EncodableValue> decoded = StandardMessageCodec::Decode(bytes);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value().LongValue(), c.value);
    // The original width is not kept, so code that reads decoded integers must accept both
    // alternatives or go through LongValue.
    EXPECT_EQ(std::holds_alternative<int32_t>(decoded.value()), c.type_byte == 0x03);
  }
}

TEST(StandardMessageCodecTest, SizePrefixesAtTheirBoundaries) {
  struct Case {
    size_t size;
    Bytes prefix;
  };
  // Sizes up to 253 take one byte. From 254 the byte 0xFE announces a two-byte size, so 254
  // becomes FE FE 00, and from 65536 the byte 0xFF announces a four-byte one, so 65536 becomes FF
  // 00 00 01 00.
  const std::vector<Case> cases = {
      {253, {0x07, 0xFD}},
      {254, {0x07, 0xFE, 0xFE, 0x00}},
      {65535, {0x07, 0xFE, 0xFF, 0xFF}},
      {65536, {0x07, 0xFF, 0x00, 0x00, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const EncodableValue value(std::string(c.size, 'x'));
    const Bytes bytes = StandardMessageCodec::Encode(value);
    // Has to be fatal: the iterator range below would run past the end of a shorter buffer.
    ASSERT_EQ(bytes.size(), c.prefix.size() + c.size);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.prefix.size())),
              c.prefix);
    EXPECT_EQ(RoundTrip(value), value);
    // Lists of values use the same size encoding.
    const EncodableValue list(EncodableList(c.size, EncodableValue()));
    // Index 1 is the first size byte, right after the type byte, and it is enough to tell the
    // three size forms apart.
    EXPECT_EQ(StandardMessageCodec::Encode(list)[1], c.prefix[1]);
    EXPECT_EQ(RoundTrip(list), list);
  }
}

TEST(StandardMessageCodecTest, NestedMapsKeepInsertionOrder) {
  EncodableMap inner;
  inner.Set("zeta", 1);
  inner.Set("alpha", 2);
  EncodableMap outer;
  outer.Set("routing", EncodableValue(inner));
  // An integer key among string keys shows that one map can mix key types.
  outer.Set(EncodableValue(3), "three");
  outer.Set("address", "example.org");

  // Kept in a named variable because the map references below point into it.
  const EncodableValue decoded = RoundTrip(EncodableValue(outer));
  const auto& map = std::get<EncodableMap>(decoded);
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(map.key(0), EncodableValue("routing"));
  EXPECT_EQ(map.key(1), EncodableValue(3));
  EXPECT_EQ(map.key(2), EncodableValue("address"));
  const auto& decoded_inner = std::get<EncodableMap>(*map.Find("routing"));
  // Sorting the keys would put "alpha" first, so this order survives only if entries are written
  // and read back as inserted.
  EXPECT_EQ(decoded_inner.key(0), EncodableValue("zeta"));
  EXPECT_EQ(decoded_inner.key(1), EncodableValue("alpha"));
  EXPECT_EQ(decoded, EncodableValue(outer));
}

}  // namespace
}  // namespace ferrowyn
