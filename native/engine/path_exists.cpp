/*
 * Asks the file system through the error-code overload, so a failed status lookup gives false
 * instead of an exception.
 */
#include "native/engine/path_exists.h"

#include <filesystem>
#include <system_error>

namespace ferrowyn {

bool PathExists(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status);
}

}  // namespace ferrowyn
