/*
 * Encodes and decodes method calls and reply envelopes as a sequence of standard message values,
 * the envelopes led by one kind byte. Every encoder appends its elements to a single ByteWriter,
 * and every decoder takes them in the same order from a single ByteReader, so padding agrees on
 * both sides. Decoders stop at the first element that is missing, malformed or of the wrong type,
 * and refuse bytes left over at the end.
 */
#include "native/channel/standard_method_codec.h"

#include <utility>

#include "native/channel/byte_reader.h"
#include "native/channel/byte_writer.h"
#include "native/channel/standard_message_codec.h"

namespace ferrowyn {
namespace {

constexpr uint8_t kSuccessEnvelope = 0;
constexpr uint8_t kErrorEnvelope = 1;

// The offset is the reader's position now, so for an element of the wrong type it points just
// after that element: a call starting with a lone null byte fails at offset 1.
template <typename T>
DecodeResult<T> Refuse(const std::string& what, const ByteReader& reader) {
  return DecodeResult<T>::Fail(what + " at offset " + std::to_string(reader.offset()));
}

// Reads one element of a call or envelope; on failure, error holds the codec's message.
bool ReadElement(ByteReader& reader, EncodableValue& out, std::string& error) {
  DecodeResult<EncodableValue> value = StandardMessageCodec::ReadValue(reader);
  if (!value) {
    error = value.error();
    return false;
  }
  out = std::move(value).value();
  return true;
}

}  // namespace

std::vector<uint8_t> StandardMethodCodec::EncodeMethodCall(const MethodCall& call) {
  std::vector<uint8_t> message;
  ByteWriter writer(message);
  // Both values must go through this one writer. Encoding them separately and joining the bytes
  // would misplace the padding of a double or typed list in the arguments.
  StandardMessageCodec::WriteValue(writer, EncodableValue(call.method_name));
  StandardMessageCodec::WriteValue(writer, call.arguments);
  return message;
}

DecodeResult<MethodCall> StandardMethodCodec::DecodeMethodCall(std::span<const uint8_t> message) {
  ByteReader reader(message);
  std::string error;
  EncodableValue name;
  if (!ReadElement(reader, name, error)) return DecodeResult<MethodCall>::Fail(error);
  auto* name_text = std::get_if<std::string>(&name);
  if (name_text == nullptr) return Refuse<MethodCall>("method name is not a string", reader);
  MethodCall call{std::move(*name_text), EncodableValue()};
  // The argument value is required even for a call without arguments, where it is a null; a
  // message ending after the name is refused.
  if (!ReadElement(reader, call.arguments, error)) return DecodeResult<MethodCall>::Fail(error);
  if (reader.remaining() != 0) return Refuse<MethodCall>("trailing bytes", reader);
  return DecodeResult<MethodCall>::Ok(std::move(call));
}

std::vector<uint8_t> StandardMethodCodec::EncodeSuccessEnvelope(const EncodableValue& value) {
  std::vector<uint8_t> envelope;
  ByteWriter writer(envelope);
  // The kind byte counts towards alignment: for the value 0.25 the type byte sits at offset 1,
  // padding runs to offset 8 and the envelope is 16 bytes long.
  writer.WriteByte(kSuccessEnvelope);
  StandardMessageCodec::WriteValue(writer, value);
  return envelope;
}

std::vector<uint8_t> StandardMethodCodec::EncodeErrorEnvelope(const std::string& code,
                                                              const std::string& message,
                                                              const EncodableValue& details) {
  std::vector<uint8_t> envelope;
  ByteWriter writer(envelope);
  writer.WriteByte(kErrorEnvelope);
  StandardMessageCodec::WriteValue(writer, EncodableValue(code));
  // An empty message and a missing one are the same on the wire, and DecodeEnvelope turns the null
  // back into an empty string.
  StandardMessageCodec::WriteValue(writer,
                                   message.empty() ? EncodableValue() : EncodableValue(message));
  StandardMessageCodec::WriteValue(writer, details);
  return envelope;
}

DecodeResult<MethodEnvelope> StandardMethodCodec::DecodeEnvelope(
    std::span<const uint8_t> envelope) {
  ByteReader reader(envelope);
  uint8_t kind = 0;
  if (!reader.ReadByte(kind)) return Refuse<MethodEnvelope>("truncated message", reader);
  // Starts out as a success, so only the error branch sets kind.
  MethodEnvelope result;
  std::string error;
  if (kind == kSuccessEnvelope) {
    if (!ReadElement(reader, result.value, error)) return DecodeResult<MethodEnvelope>::Fail(error);
  } else if (kind == kErrorEnvelope) {
    result.kind = MethodEnvelope::Kind::kError;
    EncodableValue code;
    if (!ReadElement(reader, code, error)) return DecodeResult<MethodEnvelope>::Fail(error);
    auto* code_text = std::get_if<std::string>(&code);
    if (code_text == nullptr) return Refuse<MethodEnvelope>("error code is not a string", reader);
    result.error_code = std::move(*code_text);

    EncodableValue message;
    if (!ReadElement(reader, message, error)) return DecodeResult<MethodEnvelope>::Fail(error);
    // A null passes both tests and leaves error_message empty; a number, for example, is refused.
    if (auto* message_text = std::get_if<std::string>(&message)) {
      result.error_message = std::move(*message_text);
    } else if (!message.IsNull()) {
      return Refuse<MethodEnvelope>("error message is neither string nor null", reader);
    }

    if (!ReadElement(reader, result.error_details, error)) {
      return DecodeResult<MethodEnvelope>::Fail(error);
    }
    // Bytes left after the details are the only sign of a stack trace. It is still read and
    // type-checked, so that the reader ends up behind it and the trailing bytes check below works.
    if (reader.remaining() != 0) {
      EncodableValue stack_trace;
      if (!ReadElement(reader, stack_trace, error)) {
        return DecodeResult<MethodEnvelope>::Fail(error);
      }
      if (!stack_trace.IsNull() && !std::holds_alternative<std::string>(stack_trace)) {
        return Refuse<MethodEnvelope>("stack trace is neither string nor null", reader);
      }
    }
  } else {
    return DecodeResult<MethodEnvelope>::Fail("unknown envelope byte " + std::to_string(kind) +
                                              " at offset 0");
  }
  // Covers both kinds: a success envelope of three zero bytes holds the kind and a null, and fails
  // at offset 2.
  if (reader.remaining() != 0) return Refuse<MethodEnvelope>("trailing bytes", reader);
  return DecodeResult<MethodEnvelope>::Ok(std::move(result));
}

}  // namespace ferrowyn
