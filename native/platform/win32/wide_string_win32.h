#pragma once

#include <string>
#include <string_view>

namespace ferrowyn {

// UTF-8 (our strings) <-> UTF-16 (every Windows call). Invalid input turns into U+FFFD, so a
// path or name that was not text can never match a real one by accident.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace ferrowyn
