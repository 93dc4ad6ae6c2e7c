#pragma once

#include <string>
#include <string_view>

namespace ferrowyn {

// A YAML double-quoted scalar for any byte string: control bytes (below 0x20 and 0x7F) become
// \u00XX with lower-case hex, backslash and double quote get a backslash, every other byte
// (UTF-8 included) passes unchanged.
std::string QuoteYamlString(std::string_view value);

}  // namespace ferrowyn
