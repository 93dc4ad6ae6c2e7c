#pragma once

#include <string>

namespace ferrowyn::devserver {

// Salted PBKDF2-HMAC-SHA256 of a password; only the salt and the derived key are kept.
class PasswordHash {
 public:
  PasswordHash() = default;
  static PasswordHash Of(const std::string& password);
  bool Matches(const std::string& password) const;

 private:
  std::string salt_;
  std::string key_;
};

}  // namespace ferrowyn::devserver
