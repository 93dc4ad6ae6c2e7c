#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ferrowyn {

// A non-empty run of decimal digits and nothing else (no sign, no blanks) that fits 64 bits.
std::optional<uint64_t> ParseDecimalArgument(std::string_view text);

}  // namespace ferrowyn
