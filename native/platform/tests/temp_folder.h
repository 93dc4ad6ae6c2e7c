#pragma once

#include <string>

namespace ferrowyn::testing {

// A fresh folder (owner-only) under the system's temporary folder, removed with everything in it
// at the end. The removal never throws; whatever is still left in the folder then fails the
// running test, because a test whose folder fills while it is being removed has left a process
// of its own running.
class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace ferrowyn::testing
