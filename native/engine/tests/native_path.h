#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "native/engine/path_join.h"
#include "native/platform/process_env.h"

namespace ferrowyn::testing_support {

// A test's path written with '/' in the form the engine builds on this platform.
inline std::string NativePath(std::string path) {
  std::replace(path.begin(), path.end(), '/', PathSeparator());
  return path;
}

// A program's file name with this platform's executable suffix.
inline std::string ProgramFile(std::string_view name) {
  return std::string(name) + std::string(ExecutableSuffix());
}

}  // namespace ferrowyn::testing_support
