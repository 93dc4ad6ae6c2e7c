#pragma once

#include <string>
#include <string_view>

namespace ferrowyn {

// The separator between path elements on this platform ('\\' on Windows, '/' elsewhere).
char PathSeparator();

// left + separator + right; no separator is added when left already ends with one.
std::string JoinPath(std::string_view left, std::string_view right);

// The folder part of a path: the last element and the separators before it removed. A path
// directly below the root gives the root; a path without any separator gives "".
std::string DirectoryPart(std::string_view path);

}  // namespace ferrowyn
