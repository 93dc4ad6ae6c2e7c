#pragma once

#include <cstddef>
#include <string_view>

namespace ferrowyn {

// How many UTF-16 code units the UTF-8 text takes, so that the Windows buffer limits (260
// characters and the like) apply to the same texts on every platform. A byte that does not start
// a valid sequence counts as one unit.
size_t Utf16Length(std::string_view utf8);

}  // namespace ferrowyn
