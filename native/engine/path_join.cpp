/*
 * Joins and splits paths purely as text, with PathSeparator() supplying the one character that
 * counts as a separator.
 */
#include "native/engine/path_join.h"

namespace ferrowyn {

std::string JoinPath(std::string_view left, std::string_view right) {
  std::string joined(left);
  if (joined.empty() || joined.back() != PathSeparator()) joined.push_back(PathSeparator());
  joined.append(right);
  return joined;
}

std::string DirectoryPart(std::string_view path) {
  const size_t last = path.find_last_of(PathSeparator());
  if (last == std::string_view::npos) return std::string();
  size_t end = last;
  while (end > 0 && path[end - 1] == PathSeparator()) --end;
  // Nothing but separators precedes the last element, so one is kept as the root: "\\a" gives "\".
  if (end == 0) return std::string(path.substr(0, 1));
  return std::string(path.substr(0, end));
}

}  // namespace ferrowyn
