#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ferrowyn {

// Appends little-endian numbers, sizes and padding to a byte buffer. Alignment is relative to the
// start of the buffer, which is the start of the whole message.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& buffer) : buffer_(buffer) {}

  void WriteByte(uint8_t byte) { buffer_.push_back(byte); }
  void WriteUint16(uint16_t value);
  void WriteUint32(uint32_t value);
  void WriteInt32(int32_t value);
  void WriteInt64(int64_t value);
  void WriteDouble(double value);
  void WriteBytes(std::span<const uint8_t> bytes);
  // One byte below 254; 254 and a uint16 below 65536; else 255 and a uint32.
  void WriteSize(uint32_t size);
  // Zero bytes up to the next multiple of alignment.
  void AlignTo(size_t alignment);

 private:
  void WriteLittleEndian(uint64_t value, size_t byte_count);

  std::vector<uint8_t>& buffer_;
};

}  // namespace ferrowyn
