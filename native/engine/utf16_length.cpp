#include "native/engine/utf16_length.h"

namespace ferrowyn {

size_t Utf16Length(std::string_view utf8) {
  size_t units = 0;
  for (unsigned char byte : utf8) {
    if ((byte & 0xC0) == 0x80) continue;              // continuation byte
    units += (byte >= 0xF0 && byte <= 0xF4) ? 2 : 1;  // four-byte sequences need a surrogate pair
  }
  return units;
}

}  // namespace ferrowyn
