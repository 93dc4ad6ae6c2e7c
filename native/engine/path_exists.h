#pragma once

#include <string>

namespace ferrowyn {

// Whether the file system names an entry of any kind (file, folder or other) at the path,
// following links. A path whose status cannot be read counts as absent.
bool PathExists(const std::string& path);

}  // namespace ferrowyn
