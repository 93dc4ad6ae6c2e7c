#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "native/platform/secure_dir.h"

namespace ferrowyn {

// Folders as a set of paths. Each path can be scripted to fail (a link or a foreign owner:
// kAccessDenied). Thread-safe.
class FakeSecureDir : public SecureDir {
 public:
  OsStatus CreateOrSecure(const std::string& path) override;
  OsStatus SecureExisting(const std::string& path) override;

  void AddFolder(const std::string& path);
  void FailWith(const std::string& path, uint32_t error);

  bool exists(const std::string& path);
  // Every path secured (created or reset), in order.
  std::vector<std::string> secured();

 private:
  std::mutex mutex_;
  std::map<std::string, bool> folders_;
  std::map<std::string, uint32_t> failures_;
  std::vector<std::string> secured_;
};

}  // namespace ferrowyn
