/*
 * Builds the quoted text in one pass over the bytes, escaping where needed.
 */
#include "native/engine/yaml_quote.h"

namespace ferrowyn {

std::string QuoteYamlString(std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string quoted;
  quoted.reserve(value.size() + 2);
  quoted.push_back('"');
  for (char c : value) {
    // Where char is signed, bytes from 0x80 up would compare as below 0x20 without this cast and
    // be escaped.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      quoted.append("\\u00");
      quoted.push_back(kHex[byte >> 4]);
      quoted.push_back(kHex[byte & 0x0F]);
    } else if (byte == '\\' || byte == '"') {
      quoted.push_back('\\');
      quoted.push_back(c);
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('"');
  return quoted;
}

}  // namespace ferrowyn
