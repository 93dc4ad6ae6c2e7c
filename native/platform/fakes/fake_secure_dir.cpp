/*
 * Imitates creating and securing folders with in-memory maps, without touching the disk. Both
 * operations look for a scripted failure first, and a failed call changes neither the folders nor
 * the secured list.
 */
#include "native/platform/fakes/fake_secure_dir.h"

namespace ferrowyn {

OsStatus FakeSecureDir::CreateOrSecure(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (auto failure = failures_.find(path); failure != failures_.end()) {
    return OsStatus::Fail(failure->second);
  }
  folders_[path] = true;
  secured_.push_back(path);
  return OsStatus::Ok();
}

OsStatus FakeSecureDir::SecureExisting(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (auto failure = failures_.find(path); failure != failures_.end()) {
    return OsStatus::Fail(failure->second);
  }
  // Unlike CreateOrSecure, this does not add a missing folder; it must come from AddFolder or an
  // earlier CreateOrSecure.
  if (folders_.count(path) == 0) {
    return OsStatus::Fail(win::kFileNotFound);
  }
  secured_.push_back(path);
  return OsStatus::Ok();
}

void FakeSecureDir::AddFolder(const std::string& path) {
  std::lock_guard lock(mutex_);
  folders_[path] = true;
}

void FakeSecureDir::FailWith(const std::string& path, uint32_t error) {
  std::lock_guard lock(mutex_);
  failures_[path] = error;
}

bool FakeSecureDir::exists(const std::string& path) {
  std::lock_guard lock(mutex_);
  return folders_.count(path) != 0;
}

std::vector<std::string> FakeSecureDir::secured() {
  std::lock_guard lock(mutex_);
  return secured_;
}

}  // namespace ferrowyn
