#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "native/platform/os_result.h"

namespace ferrowyn {

// Cryptographically secure random bytes. A short read is a failure, never partly random output.
class SecureRandom {
 public:
  virtual ~SecureRandom() = default;
  virtual OsStatus Fill(std::span<uint8_t> out) = 0;
};

SecureRandom& SystemSecureRandom();

}  // namespace ferrowyn
