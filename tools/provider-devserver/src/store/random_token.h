#pragma once

#include <cstddef>
#include <string>

namespace ferrowyn::devserver {

// All values come from OpenSSL's RAND_bytes; a failing generator aborts the process rather than
// handing out predictable tokens.
std::string RandomHex(size_t bytes, bool upper_case = false);
std::string RandomToken();   // 32 bytes, URL-safe base64 without padding
std::string RandomUuidV4();  // canonical lower-case text
std::string RandomBase64Url(size_t bytes);
std::string RandomTronAddress();  // "T" and 33 base58 characters

}  // namespace ferrowyn::devserver
