/*
 * Decodes the channel's primitive values by moving one offset through a borrowed message. The
 * fixed-width number reads all go through ReadLittleEndian, which checks the length before it
 * touches a byte, and the typed methods only narrow or reinterpret its result. The offset never
 * passes the end, which keeps the subtraction in remaining() from wrapping.
 */
#include "native/channel/byte_reader.h"

#include <bit>

namespace ferrowyn {

// byte_count must be at most 8, the width of value. The bytes 34 12 (hex) give 0x34 | 0x12 << 8 =
// 0x1234.
bool ByteReader::ReadLittleEndian(size_t byte_count, uint64_t& out) {
  if (remaining() < byte_count) return false;
  uint64_t value = 0;
  for (size_t i = 0; i < byte_count; ++i) {
    value |= static_cast<uint64_t>(message_[offset_ + i]) << (8 * i);
  }
  offset_ += byte_count;
  out = value;
  return true;
}

bool ByteReader::ReadByte(uint8_t& out) {
  uint64_t value = 0;
  if (!ReadLittleEndian(1, value)) return false;
  out = static_cast<uint8_t>(value);
  return true;
}

bool ByteReader::ReadUint16(uint16_t& out) {
  uint64_t value = 0;
  if (!ReadLittleEndian(2, value)) return false;
  out = static_cast<uint16_t>(value);
  return true;
}

bool ByteReader::ReadUint32(uint32_t& out) {
  uint64_t value = 0;
  if (!ReadLittleEndian(4, value)) return false;
  out = static_cast<uint32_t>(value);
  return true;
}

bool ByteReader::ReadInt32(int32_t& out) {
  uint32_t value = 0;
  if (!ReadUint32(value)) return false;
  out = static_cast<int32_t>(value);
  return true;
}

bool ByteReader::ReadInt64(int64_t& out) {
  uint64_t value = 0;
  if (!ReadLittleEndian(8, value)) return false;
  out = static_cast<int64_t>(value);
  return true;
}

bool ByteReader::ReadDouble(double& out) {
  uint64_t value = 0;
  if (!ReadLittleEndian(8, value)) return false;
  out = std::bit_cast<double>(value);
  return true;
}

bool ByteReader::ReadBytes(size_t count, std::span<const uint8_t>& out) {
  // Comparing with what remains, rather than adding count to the offset, can't overflow on a huge
  // count.
  if (remaining() < count) return false;
  out = message_.subspan(offset_, count);
  offset_ += count;
  return true;
}

bool ByteReader::ReadSize(uint32_t& out) {
  const size_t start = offset_;
  uint8_t first = 0;
  if (!ReadByte(first)) return false;
  if (first < 254) {
    out = first;
    return true;
  }
  // The bytes 254, 44, 1 give 44 + 256 = 300.
  if (first == 254) {
    uint16_t size = 0;
    if (ReadUint16(size)) {
      out = size;
      return true;
    }
  } else if (ReadUint32(out)) {
    return true;
  }
  // The marker byte was already consumed, so it is given back when the size after it is cut short.
  offset_ = start;
  return false;
}

bool ByteReader::AlignTo(size_t alignment) {
  // At offset 5 with alignment 8 this is 3; at offset 8 the outer modulo turns 8 into 0. The
  // alignment must not be zero.
  const size_t padding = (alignment - offset_ % alignment) % alignment;
  if (remaining() < padding) return false;
  offset_ += padding;
  return true;
}

}  // namespace ferrowyn
