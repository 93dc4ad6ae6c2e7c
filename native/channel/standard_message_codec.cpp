/*
 * Converts values to and from the binary message format. Encoding visits the value's variant and
 * appends type byte, size, padding and payload to one ByteWriter, recursing for lists and maps.
 * Decoding goes through ValueReader, which reads a type byte, dispatches on it and recurses with a
 * depth count; the first failure is returned unchanged through all levels. Both directions share
 * one writer or reader per message, because padding is counted from the message start. Decode adds
 * the check that nothing follows the value.
 */
#include "native/channel/standard_message_codec.h"

#include <limits>
#include <string>
#include <type_traits>
#include <utility>

namespace ferrowyn {
namespace {

// These numbers are the wire format, so changing one breaks exchange with the other end. kLargeInt
// and kFloat32List are recognised only to be refused with their own message; WriteValue does not
// produce them.
enum TypeByte : uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kLargeInt = 5,
  kFloat64 = 6,
  kString = 7,
  kUint8List = 8,
  kInt32List = 9,
  kInt64List = 10,
  kFloat64List = 11,
  kList = 12,
  kMap = 13,
  kFloat32List = 14,
};

uint32_t SizeOf(size_t size) { return static_cast<uint32_t>(size); }

// Picks the type by value, not by the C++ type: 2147483647 is written as kInt32 and 2147483648 as
// kInt64. An int64_t holding 5 therefore comes back from decoding as an int32_t.
void WriteInteger(ByteWriter& writer, int64_t value) {
  if (value >= std::numeric_limits<int32_t>::min() &&
      value <= std::numeric_limits<int32_t>::max()) {
    writer.WriteByte(kInt32);
    writer.WriteInt32(static_cast<int32_t>(value));
  } else {
    writer.WriteByte(kInt64);
    writer.WriteInt64(value);
  }
}

DecodeResult<EncodableValue> Truncated(const ByteReader& reader) {
  return DecodeResult<EncodableValue>::Fail("truncated message at offset " +
                                            std::to_string(reader.offset()));
}

// Reads one value at a time from a reader owned by the caller, and leaves that reader just after
// the value on success.
class ValueReader {
 public:
  explicit ValueReader(ByteReader& reader) : reader_(reader) {}

  // depth is the number of lists and maps around this value, 0 for the outermost one.
  DecodeResult<EncodableValue> Read(int depth) {
    // Kept from before the read, because the errors below must point at the type byte and the
    // reader has by then moved past it.
    const size_t type_offset = reader_.offset();
    uint8_t type = 0;
    if (!reader_.ReadByte(type)) return Truncated(reader_);
    switch (type) {
      case kNull:
        return DecodeResult<EncodableValue>::Ok(EncodableValue());
      case kTrue:
        return DecodeResult<EncodableValue>::Ok(EncodableValue(true));
      case kFalse:
        return DecodeResult<EncodableValue>::Ok(EncodableValue(false));
      case kInt32: {
        int32_t value = 0;
        if (!reader_.ReadInt32(value)) return Truncated(reader_);
        return DecodeResult<EncodableValue>::Ok(EncodableValue(value));
      }
      case kInt64: {
        int64_t value = 0;
        if (!reader_.ReadInt64(value)) return Truncated(reader_);
        return DecodeResult<EncodableValue>::Ok(EncodableValue(value));
      }
      case kFloat64: {
        double value = 0;
        // The padding comes between the type byte and the payload: with the type byte at offset 0,
        // the eight payload bytes start at offset 8.
        if (!reader_.AlignTo(8) || !reader_.ReadDouble(value)) return Truncated(reader_);
        return DecodeResult<EncodableValue>::Ok(EncodableValue(value));
      }
      case kString: {
        // The size counts bytes, and they are copied as they are, with no check of the text
        // encoding.
        std::span<const uint8_t> bytes;
        if (!ReadSized(1, bytes)) return Truncated(reader_);
        return DecodeResult<EncodableValue>::Ok(
            EncodableValue(std::string(bytes.begin(), bytes.end())));
      }
      case kUint8List: {
        std::span<const uint8_t> bytes;
        if (!ReadSized(1, bytes)) return Truncated(reader_);
        return DecodeResult<EncodableValue>::Ok(
            EncodableValue(std::vector<uint8_t>(bytes.begin(), bytes.end())));
      }
      case kInt32List:
        return ReadTypedList<int32_t>(4, &ByteReader::ReadInt32);
      case kInt64List:
        return ReadTypedList<int64_t>(8, &ByteReader::ReadInt64);
      case kFloat64List:
        return ReadTypedList<double>(8, &ByteReader::ReadDouble);
      case kList:
        return ReadList(depth);
      case kMap:
        return ReadMap(depth);
      case kLargeInt:
        return DecodeResult<EncodableValue>::Fail(
            "unsupported type byte 5 (large integer) at offset " + std::to_string(type_offset));
      case kFloat32List:
        return DecodeResult<EncodableValue>::Fail(
            "unsupported type byte 14 (float32 list) at offset " + std::to_string(type_offset));
      default:
        return DecodeResult<EncodableValue>::Fail("unknown type byte " + std::to_string(type) +
                                                  " at offset " + std::to_string(type_offset));
    }
  }

 private:
  // A size prefix, optional alignment and size * element_size bytes, all checked against what is
  // left before anything is allocated.
  bool ReadSized(size_t element_size, std::span<const uint8_t>& bytes, size_t alignment = 1) {
    // The order follows the layout: size, padding, elements. Dividing what is left avoids an
    // overflow in the multiplication: a claimed 536870911 elements of 8 bytes with 8 bytes left is
    // compared with 8 / 8 = 1 and refused. Once the check passes, count * element_size is at most
    // the bytes left.
    uint32_t count = 0;
    return reader_.ReadSize(count) && reader_.AlignTo(alignment) &&
           count <= reader_.remaining() / element_size &&
           reader_.ReadBytes(count * element_size, bytes);
  }

  // element_size must equal the encoded width of T, as it serves as both the alignment and the
  // divisor; read is the ByteReader method for one element.
  template <typename T>
  DecodeResult<EncodableValue> ReadTypedList(size_t element_size, bool (ByteReader::*read)(T&)) {
    std::span<const uint8_t> bytes;
    if (!ReadSized(element_size, bytes, element_size)) return Truncated(reader_);
    ByteReader elements(bytes);
    std::vector<T> list(bytes.size() / element_size);
    // The results need no check, since the span holds exactly the bytes for these elements: three
    // int32 values give 12 bytes and three reads.
    for (T& element : list) (elements.*read)(element);
    return DecodeResult<EncodableValue>::Ok(EncodableValue(std::move(list)));
  }

  // Bounds the recursion of Read. Containers at depth 0 to 127 are entered and one at depth 128 is
  // refused, while a plain value at depth 128 is still accepted.
  bool EnterNested(int depth, DecodeResult<EncodableValue>& failure) {
    if (depth < StandardMessageCodec::kMaxNestingDepth) return true;
    failure = DecodeResult<EncodableValue>::Fail(
        "nesting deeper than " + std::to_string(StandardMessageCodec::kMaxNestingDepth) +
        " levels at offset " + std::to_string(reader_.offset()));
    return false;
  }

  DecodeResult<EncodableValue> ReadList(int depth) {
    // Only a starting value: it is returned solely after EnterNested has replaced it with the
    // nesting error.
    DecodeResult<EncodableValue> failure = Truncated(reader_);
    if (!EnterNested(depth, failure)) return failure;
    uint32_t count = 0;
    // Every element takes at least one byte.
    if (!reader_.ReadSize(count) || count > reader_.remaining()) return Truncated(reader_);
    EncodableList list;
    // The count was checked against the bytes left, so a forged size cannot request a huge
    // reservation here.
    list.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      DecodeResult<EncodableValue> element = Read(depth + 1);
      if (!element) return element;
      list.push_back(std::move(element).value());
    }
    return DecodeResult<EncodableValue>::Ok(EncodableValue(std::move(list)));
  }

  DecodeResult<EncodableValue> ReadMap(int depth) {
    DecodeResult<EncodableValue> failure = Truncated(reader_);
    if (!EnterNested(depth, failure)) return failure;
    uint32_t count = 0;
    // Every entry takes at least two bytes.
    if (!reader_.ReadSize(count) || count > reader_.remaining() / 2) return Truncated(reader_);
    EncodableMap map;
    // Keys go through Read like values do, so a key may be of any kind, and a nested container in
    // a key counts towards the depth too.
    for (uint32_t i = 0; i < count; ++i) {
      DecodeResult<EncodableValue> key = Read(depth + 1);
      if (!key) return key;
      DecodeResult<EncodableValue> value = Read(depth + 1);
      if (!value) return value;
      map.Set(std::move(key).value(), std::move(value).value());
    }
    return DecodeResult<EncodableValue>::Ok(EncodableValue(std::move(map)));
  }

  ByteReader& reader_;
};

}  // namespace

// Each branch must mirror the matching case in ValueReader::Read, padding included. The writer has
// to hold the message from its first byte, or the padding would be counted from the wrong place.
void StandardMessageCodec::WriteValue(ByteWriter& writer, const EncodableValue& value) {
  std::visit(
      [&writer](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          writer.WriteByte(kNull);
        } else if constexpr (std::is_same_v<T, bool>) {
          writer.WriteByte(v ? kTrue : kFalse);
        } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
          WriteInteger(writer, v);
        } else if constexpr (std::is_same_v<T, double>) {
          writer.WriteByte(kFloat64);
          writer.AlignTo(8);
          writer.WriteDouble(v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          writer.WriteByte(kString);
          writer.WriteSize(SizeOf(v.size()));
          writer.WriteBytes(std::span(reinterpret_cast<const uint8_t*>(v.data()), v.size()));
        } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
          writer.WriteByte(kUint8List);
          writer.WriteSize(SizeOf(v.size()));
          writer.WriteBytes(v);
        } else if constexpr (std::is_same_v<T, std::vector<int32_t>>) {
          writer.WriteByte(kInt32List);
          writer.WriteSize(SizeOf(v.size()));
          // The padding follows the size and is written even for an empty list, as the reader
          // skips it before looking at the count. Two int32 values at the start of a message take
          // a type byte, a size byte, two padding bytes and eight payload bytes, 12 in all.
          writer.AlignTo(4);
          for (int32_t element : v) writer.WriteInt32(element);
        } else if constexpr (std::is_same_v<T, std::vector<int64_t>>) {
          writer.WriteByte(kInt64List);
          writer.WriteSize(SizeOf(v.size()));
          writer.AlignTo(8);
          for (int64_t element : v) writer.WriteInt64(element);
        } else if constexpr (std::is_same_v<T, std::vector<double>>) {
          writer.WriteByte(kFloat64List);
          writer.WriteSize(SizeOf(v.size()));
          writer.AlignTo(8);
          for (double element : v) writer.WriteDouble(element);
        } else if constexpr (std::is_same_v<T, EncodableList>) {
          writer.WriteByte(kList);
          writer.WriteSize(SizeOf(v.size()));
          for (const EncodableValue& element : v) WriteValue(writer, element);
        } else {
          // A new alternative in the variant fails to compile here until it gets a branch of its
          // own.
          static_assert(std::is_same_v<T, EncodableMap>);
          writer.WriteByte(kMap);
          writer.WriteSize(SizeOf(v.size()));
          for (size_t i = 0; i < v.size(); ++i) {
            WriteValue(writer, v.key(i));
            WriteValue(writer, v.value(i));
          }
        }
      },
      value.variant());
}

DecodeResult<EncodableValue> StandardMessageCodec::ReadValue(ByteReader& reader) {
  return ValueReader(reader).Read(0);
}

std::vector<uint8_t> StandardMessageCodec::Encode(const EncodableValue& value) {
  std::vector<uint8_t> message;
  ByteWriter writer(message);
  WriteValue(writer, value);
  return message;
}

DecodeResult<EncodableValue> StandardMessageCodec::Decode(std::span<const uint8_t> message) {
  ByteReader reader(message);
  DecodeResult<EncodableValue> value = ReadValue(reader);
  // Checked only after a successful read, so an earlier error keeps its own message and offset.
  if (value && reader.remaining() != 0) {
    return DecodeResult<EncodableValue>::Fail("trailing bytes at offset " +
                                              std::to_string(reader.offset()));
  }
  return value;
}

}  // namespace ferrowyn
