/*
 * Checks how method calls and their replies are laid out as bytes, and that damaged ones are
 * refused with a telling message. A call is a name followed by one argument. A reply is an
 * envelope whose first byte tells success, with one value after it, from error, with a code, a
 * message, details and an optional stack trace. Expected bytes are either spelled out or built by
 * Layout from the message codec, which also makes inputs that the encoder is not asked to produce
 * here.
 */
#include "native/channel/standard_method_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "native/channel/byte_writer.h"
#include "native/channel/standard_message_codec.h"

namespace ferrowyn {
namespace {

using Bytes = std::vector<uint8_t>;

// Concatenates values the way an envelope or call lays them out (alignment from the start).
Bytes Layout(std::initializer_list<uint8_t> head, std::initializer_list<EncodableValue> values) {
  // The head goes in before the writer is attached, so an envelope byte counts towards the offsets
  // from which later values are padded.
  Bytes bytes(head);
  ByteWriter writer(bytes);
  for (const EncodableValue& value : values) StandardMessageCodec::WriteValue(writer, value);
  return bytes;
}

TEST(StandardMethodCodecTest, MethodCallIsNameThenArgument) {
  // The double is there to make padding necessary; a map of strings and small integers would not
  // show where alignment is counted from.
  const MethodCall call{"connectReality",
                        EncodableValue(EncodableMap{{"port", 443}, {"ratio", 0.5}})};
  const Bytes bytes = StandardMethodCodec::EncodeMethodCall(call);
  // The double inside the argument is aligned relative to the start of the whole message.
  EXPECT_EQ(bytes, Layout({}, {EncodableValue("connectReality"), call.arguments}));
  // 0x07 marks a string and 0x0E is its length, the 14 letters of "connectReality".
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 3), (Bytes{0x07, 0x0E, 'c'}));

  DecodeResult<MethodCall> decoded = StandardMethodCodec::DecodeMethodCall(bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value().method_name, "connectReality");
  EXPECT_EQ(decoded.value().arguments, call.arguments);
}

TEST(StandardMethodCodecTest, CallWithoutArgumentCarriesNull) {
  const Bytes bytes = StandardMethodCodec::EncodeMethodCall(MethodCall{"hi", EncodableValue()});
  // The closing 0x00 is the null argument. It is written even when there is nothing to pass,
  // because the decoder refuses a call that ends after its name.
  EXPECT_EQ(bytes, (Bytes{0x07, 0x02, 'h', 'i', 0x00}));
  ASSERT_TRUE(StandardMethodCodec::DecodeMethodCall(bytes).ok());
  EXPECT_TRUE(StandardMethodCodec::DecodeMethodCall(bytes).value().arguments.IsNull());
}

TEST(StandardMethodCodecTest, SuccessEnvelope) {
  const Bytes bytes = StandardMethodCodec::EncodeSuccessEnvelope(EncodableValue("idle"));
  // The leading 0x00 is the envelope's success mark, not a null value. The value starts after it:
  // string type, length 4, then the text.
  EXPECT_EQ(bytes, (Bytes{0x00, 0x07, 0x04, 'i', 'd', 'l', 'e'}));
  DecodeResult<MethodEnvelope> decoded = StandardMethodCodec::DecodeEnvelope(bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_TRUE(decoded.value().IsSuccess());
  EXPECT_EQ(decoded.value().value, EncodableValue("idle"));
}

TEST(StandardMethodCodecTest, ErrorEnvelope) {
  const Bytes bytes = StandardMethodCodec::EncodeErrorEnvelope(
      "vpn_busy", "A VPN operation is already in progress.", EncodableValue());
  // After the error mark 0x01 come code, message and details, in that order. Null details are
  // still written, since the decoder refuses an envelope that stops before them.
  EXPECT_EQ(bytes, Layout({0x01}, {EncodableValue("vpn_busy"),
                                   EncodableValue("A VPN operation is already in progress."),
                                   EncodableValue()}));
  DecodeResult<MethodEnvelope> decoded = StandardMethodCodec::DecodeEnvelope(bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_FALSE(decoded.value().IsSuccess());
  EXPECT_EQ(decoded.value().error_code, "vpn_busy");
  EXPECT_EQ(decoded.value().error_message, "A VPN operation is already in progress.");
  EXPECT_TRUE(decoded.value().error_details.IsNull());
}

TEST(StandardMethodCodecTest, ErrorEnvelopeWithEmptyMessageSendsNullAndKeepsTextDetails) {
  // The same empty text is treated in two ways. As the message it is sent as null and read back as
  // empty, while as details it stays a string, because there null and empty text are different
  // values.
  const Bytes bytes = StandardMethodCodec::EncodeErrorEnvelope("failed", "", EncodableValue(""));
  EXPECT_EQ(bytes,
            Layout({0x01}, {EncodableValue("failed"), EncodableValue(), EncodableValue("")}));
  DecodeResult<MethodEnvelope> decoded = StandardMethodCodec::DecodeEnvelope(bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value().error_message, "");
  EXPECT_EQ(decoded.value().error_details, EncodableValue(""));
}

TEST(StandardMethodCodecTest, ErrorEnvelopeMayCarryAStackTrace) {
  // The fourth element may be text or null. EncodeErrorEnvelope has no parameter for it, so the
  // bytes are put together by hand.
  for (const EncodableValue& trace : {EncodableValue("at main()"), EncodableValue()}) {
    const Bytes bytes =
        Layout({0x01}, {EncodableValue("e"), EncodableValue("m"), EncodableValue(4), trace});
    DecodeResult<MethodEnvelope> decoded = StandardMethodCodec::DecodeEnvelope(bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value().error_code, "e");
    // Details must still be the third element, not the trace that follows it.
    EXPECT_EQ(decoded.value().error_details, EncodableValue(4));
  }
}

TEST(StandardMethodCodecTest, RefusesMalformedCallsAndEnvelopes) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool is_call;
    const char* error;
  };
  // The offsets follow from the layout. The name "m" takes three bytes, 0x07 0x01 'm', so a
  // missing argument is noticed at offset 3. With a null argument the call ends after four bytes,
  // and anything further is reported at offset 4. In an envelope the first byte counts too, so a
  // success with a null value ends at offset 2.
  const std::vector<Case> cases = {
      {"empty call", {}, true, "truncated message at offset 0"},
      {"name not a string", Layout({}, {EncodableValue(1), EncodableValue()}), true,
       "method name is not a string"},
      {"call without argument", Layout({}, {EncodableValue("m")}), true,
       "truncated message at offset 3"},
      {"call with trailing bytes", Layout({}, {EncodableValue("m"), EncodableValue(), 0}), true,
       "trailing bytes at offset 4"},
      {"unknown envelope byte", {0x02, 0x00}, false, "unknown envelope byte 2"},
      {"success without value", {0x00}, false, "truncated message at offset 1"},
      {"success with trailing bytes", {0x00, 0x00, 0x00}, false, "trailing bytes at offset 2"},
      {"error code not a string",
       Layout({0x01}, {EncodableValue(1), EncodableValue(), EncodableValue()}), false,
       "error code is not a string"},
      {"error message a number",
       Layout({0x01}, {EncodableValue("c"), EncodableValue(1), EncodableValue()}), false,
       "error message is neither string nor null"},
      {"error without details", Layout({0x01}, {EncodableValue("c"), EncodableValue()}), false,
       "truncated message"},
      {"stack trace a number",
       Layout({0x01}, {EncodableValue("c"), EncodableValue(), EncodableValue(), EncodableValue(1)}),
       false, "stack trace is neither string nor null"},
      {"five elements",
       Layout({0x01}, {EncodableValue("c"), EncodableValue(), EncodableValue(), EncodableValue(),
                       EncodableValue()}),
       false, "trailing bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Copied into a string because the decode result it is taken from is a temporary that ends
    // with this statement.
    const std::string error = c.is_call ? StandardMethodCodec::DecodeMethodCall(c.bytes).error()
                                        : StandardMethodCodec::DecodeEnvelope(c.bytes).error();
    // Looks for the expected text anywhere in the message, so rows that give no offset leave the
    // position open.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace ferrowyn
