/*
 * Draws bytes from OpenSSL and spells them as hex, unpadded URL-safe base64, a version 4 UUID or
 * an address-shaped text. Every public function gets its bytes through RandomBytes, directly or by
 * way of RandomBase64Url, so the abort on failure covers them all.
 */
#include "tools/provider-devserver/src/store/random_token.h"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace ferrowyn::devserver {
namespace {

std::vector<unsigned char> RandomBytes(size_t count) {
  std::vector<unsigned char> bytes(count);
  if (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
    std::fputs("provider-devserver: the random generator failed\n", stderr);
    std::abort();
  }
  return bytes;
}

}  // namespace

std::string RandomHex(size_t bytes, bool upper_case) {
  const char* digits = upper_case ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  for (unsigned char b : RandomBytes(bytes)) {
    text.push_back(digits[b >> 4]);
    text.push_back(digits[b & 0x0f]);
  }
  return text;
}

std::string RandomBase64Url(size_t bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  auto data = RandomBytes(bytes);
  std::string text;
  unsigned buffer = 0;
  int bits = 0;
  for (unsigned char b : data) {
    buffer = (buffer << 8) | b;
    bits += 8;
    // Fewer than 6 bits are left between bytes, so old bits shifted out of the top of buffer are
    // never needed again.
    while (bits >= 6) {
      bits -= 6;
      text.push_back(kAlphabet[(buffer >> bits) & 0x3f]);
    }
  }
  // Pads the last bits with zeros on the right: 32 bytes are 256 bits, giving 42 full characters
  // and 4 spare bits, so 43 characters.
  if (bits > 0) text.push_back(kAlphabet[(buffer << (6 - bits)) & 0x3f]);
  return text;
}

std::string RandomToken() { return RandomBase64Url(32); }

std::string RandomUuidV4() {
  auto b = RandomBytes(16);
  // Sets the version nibble to 4 and, on the next line, the variant bits to 10: 0xab becomes 0x4b,
  // and 0xff becomes 0xbf.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  char text[37];
  std::snprintf(text, sizeof(text),
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return text;
}

std::string RandomTronAddress() {
  static constexpr char kBase58[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
  std::string text = "T";
  for (unsigned char b : RandomBytes(33)) text.push_back(kBase58[b % 58]);
  return text;
}

}  // namespace ferrowyn::devserver
