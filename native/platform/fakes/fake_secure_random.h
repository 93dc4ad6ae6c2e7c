#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "native/platform/secure_random.h"

namespace ferrowyn {

// Fills with a fixed byte pattern (repeated as needed) or fails with a chosen error, leaving the
// output untouched. Thread-safe.
class FakeSecureRandom : public SecureRandom {
 public:
  explicit FakeSecureRandom(std::vector<uint8_t> pattern = {0x5a}) : pattern_(std::move(pattern)) {}

  OsStatus Fill(std::span<uint8_t> out) override;

  void SetPattern(std::vector<uint8_t> pattern);
  // Every following Fill fails with this error; win::kSuccess makes Fill succeed again.
  void FailWith(uint32_t error);
  uint64_t FillCalls();

 private:
  std::mutex mutex_;
  std::vector<uint8_t> pattern_;
  uint32_t fail_error_ = win::kSuccess;
  uint64_t fill_calls_ = 0;
};

}  // namespace ferrowyn
