/*
 * Produces predictable bytes in place of random ones and counts each request, including failed
 * ones.
 */
#include "native/platform/fakes/fake_secure_random.h"

namespace ferrowyn {

OsStatus FakeSecureRandom::Fill(std::span<uint8_t> out) {
  std::lock_guard lock(mutex_);
  ++fill_calls_;
  if (fail_error_ != win::kSuccess) return OsStatus::Fail(fail_error_);
  // Without this check, an empty pattern would make the modulo below divide by zero.
  if (pattern_.empty()) return OsStatus::Fail(win::kGenFailure);
  // Pattern {1, 2} fills five bytes as 1, 2, 1, 2, 1.
  for (size_t i = 0; i < out.size(); ++i) out[i] = pattern_[i % pattern_.size()];
  return OsStatus::Ok();
}

void FakeSecureRandom::SetPattern(std::vector<uint8_t> pattern) {
  std::lock_guard lock(mutex_);
  pattern_ = std::move(pattern);
}

void FakeSecureRandom::FailWith(uint32_t error) {
  std::lock_guard lock(mutex_);
  fail_error_ = error;
}

uint64_t FakeSecureRandom::FillCalls() {
  std::lock_guard lock(mutex_);
  return fill_calls_;
}

}  // namespace ferrowyn
