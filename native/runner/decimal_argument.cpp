/*
 * Builds the number digit by digit, giving up at the first bad character or overflow.
 */
#include "native/runner/decimal_argument.h"

#include <limits>

namespace ferrowyn {

std::optional<uint64_t> ParseDecimalArgument(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, which would wrap: after 1844674407370955161 a 5 passes, a 6
    // fails.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace ferrowyn
