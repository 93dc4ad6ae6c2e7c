/*
 * Spells one draw of random bytes as hexadecimal text, built apart from the caller's string.
 */
#include "native/engine/controller_secret.h"

#include <array>
#include <cstdint>

namespace ferrowyn {

bool CreateControllerSecret(std::string& secret, SecureRandom& random) {
  std::array<uint8_t, 16> bytes{};
  if (!random.Fill(bytes).ok()) return false;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t byte : bytes) {
    // The high half goes first and zeros are kept, so 0x0f gives "0f".
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0f]);
  }
  secret = std::move(text);
  return true;
}

}  // namespace ferrowyn
