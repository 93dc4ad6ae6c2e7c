/*
 * Derives a key from a password and a fresh random salt, and checks a later password by deriving
 * again with the stored salt and comparing keys.
 */
#include "tools/provider-devserver/src/store/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "tools/provider-devserver/src/store/random_token.h"

namespace ferrowyn::devserver {
namespace {

constexpr int kIterations = 20000;
constexpr int kKeyBytes = 32;

std::string Derive(const std::string& password, const std::string& salt) {
  std::string key(kKeyBytes, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()),
                        static_cast<int>(salt.size()), kIterations, EVP_sha256(), kKeyBytes,
                        reinterpret_cast<unsigned char*>(key.data())) != 1) {
    // An empty key signals failure, since a successful derivation always gives kKeyBytes bytes.
    return {};
  }
  return key;
}

}  // namespace

PasswordHash PasswordHash::Of(const std::string& password) {
  PasswordHash hash;
  hash.salt_ = RandomHex(16);
  hash.key_ = Derive(password, hash.salt_);
  return hash;
}

bool PasswordHash::Matches(const std::string& password) const {
  // A default-built hash or a failed derivation has no key. Without this test, a second failed
  // derivation would compare equal to it and let any password match.
  if (key_.empty()) return false;
  std::string candidate = Derive(password, salt_);
  return candidate.size() == key_.size() &&
         CRYPTO_memcmp(candidate.data(), key_.data(), key_.size()) == 0;
}

}  // namespace ferrowyn::devserver
