/*
 * Encodes primitive values onto the end of a buffer owned by the caller, in the layout ByteReader
 * reads back. Numbers wider than a byte go through WriteLittleEndian, lowest byte first.
 */
#include "native/channel/byte_writer.h"

#include <bit>

namespace ferrowyn {

void ByteWriter::WriteLittleEndian(uint64_t value, size_t byte_count) {
  for (size_t i = 0; i < byte_count; ++i) {
    buffer_.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
}

void ByteWriter::WriteUint16(uint16_t value) { WriteLittleEndian(value, 2); }

void ByteWriter::WriteUint32(uint32_t value) { WriteLittleEndian(value, 4); }

// Negative numbers keep their two's complement bits: -1 becomes four 0xFF bytes.
void ByteWriter::WriteInt32(int32_t value) { WriteLittleEndian(static_cast<uint32_t>(value), 4); }

void ByteWriter::WriteInt64(int64_t value) { WriteLittleEndian(static_cast<uint64_t>(value), 8); }

void ByteWriter::WriteDouble(double value) { WriteLittleEndian(std::bit_cast<uint64_t>(value), 8); }

void ByteWriter::WriteBytes(std::span<const uint8_t> bytes) {
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void ByteWriter::WriteSize(uint32_t size) {
  // 254 and 255 are markers, so a size of 254 already needs the longer form; 300 becomes 254, 44,
  // 1.
  if (size < 254) {
    WriteByte(static_cast<uint8_t>(size));
  } else if (size < 65536) {
    WriteByte(254);
    WriteUint16(static_cast<uint16_t>(size));
  } else {
    WriteByte(255);
    WriteUint32(size);
  }
}

// A buffer of 13 bytes grows to 16 for alignment 8. Zero is not a valid alignment.
void ByteWriter::AlignTo(size_t alignment) {
  while (buffer_.size() % alignment != 0) buffer_.push_back(0);
}

}  // namespace ferrowyn
