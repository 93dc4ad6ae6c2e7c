#include "native/platform/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>
#include <thread>

namespace ferrowyn::testing {
namespace {

namespace fs = std::filesystem;

// Removes `path` and everything under it. An entry that is already gone counts as removed, so
// a program that cleans up its own files at the same moment is no error. Gives the first entry
// that could not be removed, or an empty path.
fs::path RemoveTree(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error) {
    return error == std::errc::no_such_file_or_directory ? fs::path() : path;
  }
  if (fs::is_directory(status)) {
    fs::directory_iterator it(path, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
      if (fs::path left = RemoveTree(it->path()); !left.empty()) return left;
    }
    if (error && error != std::errc::no_such_file_or_directory) return path;
  }
  if (!fs::remove(path, error) && error && error != std::errc::no_such_file_or_directory) {
    // A folder that filled again meanwhile: name what came.
    std::error_code ignored;
    fs::directory_iterator it(path, ignored);
    return !ignored && it != fs::directory_iterator() ? it->path() : path;
  }
  return fs::path();
}

}  // namespace

TempFolder::TempFolder() {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; !error && attempt < 100 && path_.empty(); ++attempt) {
    const fs::path candidate = base / ("ferrowyn-test-" + std::to_string(random() % 1000000000));
    if (fs::create_directory(candidate, error)) {
      fs::permissions(candidate, fs::perms::owner_all, error);
      path_ = candidate.string();
    }
  }
  // Without its own folder a test would write into the root; stop instead.
  if (path_.empty()) std::abort();
}

TempFolder::~TempFolder() {
  fs::path left = RemoveTree(path_);
  // An ended child's hold on its current folder may go a moment after its end was reported
  // (seen under Wine), so a folder still in use gets a short grace before it counts as left.
  for (int retry = 0; !left.empty() && retry < 20; ++retry) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    left = RemoveTree(path_);
  }
  if (!left.empty()) {
    ADD_FAILURE() << "the test's folder could not be removed (" << left.string()
                  << "): a process the test started still writes there";
  }
}

}  // namespace ferrowyn::testing
