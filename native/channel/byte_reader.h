#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ferrowyn {

// Reads little-endian numbers, sizes and padding from a message without ever reading past its end.
// Every read returns false, and leaves the offset where it was, when too few bytes remain.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> message) : message_(message) {}

  size_t offset() const { return offset_; }
  size_t remaining() const { return message_.size() - offset_; }

  bool ReadByte(uint8_t& out);
  bool ReadUint16(uint16_t& out);
  bool ReadUint32(uint32_t& out);
  bool ReadInt32(int32_t& out);
  bool ReadInt64(int64_t& out);
  bool ReadDouble(double& out);
  // A view of the next count bytes, which stay owned by the message.
  bool ReadBytes(size_t count, std::span<const uint8_t>& out);
  // The size encoding written by ByteWriter::WriteSize.
  bool ReadSize(uint32_t& out);
  // Skips padding up to the next multiple of alignment from the start of the message.
  bool AlignTo(size_t alignment);

 private:
  bool ReadLittleEndian(size_t byte_count, uint64_t& out);

  std::span<const uint8_t> message_;
  size_t offset_ = 0;
};

}  // namespace ferrowyn
