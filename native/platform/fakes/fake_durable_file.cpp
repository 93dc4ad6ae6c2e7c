/*
 * Holds file contents and folder names in two in-memory containers under one mutex. A mutating
 * call first takes a number and learns whether it is scripted to fail; if so it returns before the
 * containers are touched. Reads take no number and have an error switch of their own.
 */
#include "native/platform/fakes/fake_durable_file.h"

namespace ferrowyn {

// Takes no lock: the caller must already hold mutex_, which is not recursive. The count rises even
// when the call fails, so a retry gets the next number. An error set for one exact number wins
// over the error that applies from fail_from_ on.
uint32_t FakeDurableFile::NextMutatingCall() {
  ++mutating_calls_;
  auto it = fail_at_.find(mutating_calls_);
  if (it != fail_at_.end()) return it->second;
  if (fail_from_ != 0 && mutating_calls_ >= fail_from_) return fail_from_error_;
  return win::kSuccess;
}

OsStatus FakeDurableFile::Write(const std::string& path, std::string_view bytes) {
  std::lock_guard lock(mutex_);
  if (uint32_t error = NextMutatingCall(); error != win::kSuccess) return OsStatus::Fail(error);
  files_[path] = std::string(bytes);
  return OsStatus::Ok();
}

OsResult<std::string> FakeDurableFile::Read(const std::string& path, size_t max_bytes) {
  std::lock_guard lock(mutex_);
  if (read_error_ != win::kSuccess) return OsResult<std::string>::Fail(read_error_);
  auto it = files_.find(path);
  if (it == files_.end()) return OsResult<std::string>::Fail(win::kFileNotFound);
  // A file of exactly max_bytes is still returned.
  if (it->second.size() > max_bytes) return OsResult<std::string>::Fail(win::kInvalidData);
  return OsResult<std::string>::Ok(it->second);
}

OsStatus FakeDurableFile::Remove(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (uint32_t error = NextMutatingCall(); error != win::kSuccess) return OsStatus::Fail(error);
  files_.erase(path);
  return OsStatus::Ok();
}

bool FakeDurableFile::Exists(const std::string& path) {
  std::lock_guard lock(mutex_);
  return files_.contains(path) || directories_.contains(path);
}

OsStatus FakeDurableFile::CreateDirectories(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (uint32_t error = NextMutatingCall(); error != win::kSuccess) return OsStatus::Fail(error);
  // Record the folder and each of its parents, as the real call creates them. Both separators
  // count, as they do on Windows.
  for (size_t end = path.find_first_of("/\\", 1); end != std::string::npos;
       end = path.find_first_of("/\\", end + 1)) {
    // The search starts at index 1 so that a leading separator does not record an empty name. For
    // "/a/b/c" the loop adds "/a" and "/a/b", and the insert after it adds the full path.
    directories_.insert(path.substr(0, end));
  }
  std::string whole = path;
  while (whole.size() > 1 && (whole.back() == '/' || whole.back() == '\\')) whole.pop_back();
  // Stored without trailing separators, so "/a/b/" is recorded as "/a/b". Exists and HasDirectory
  // compare the exact text and do not strip their argument.
  directories_.insert(whole);
  return OsStatus::Ok();
}

void FakeDurableFile::FailMutatingCall(uint64_t k, uint32_t error) {
  std::lock_guard lock(mutex_);
  // win::kSuccess would read as no failure in NextMutatingCall, so it is replaced by a general
  // error.
  fail_at_[k] = error == win::kSuccess ? win::kGenFailure : error;
}

void FakeDurableFile::FailMutatingCallsFrom(uint64_t k, uint32_t error) {
  std::lock_guard lock(mutex_);
  // Zero means no range is set, so passing k = 0 switches the range off.
  fail_from_ = k;
  fail_from_error_ = error == win::kSuccess ? win::kGenFailure : error;
}

void FakeDurableFile::FailReads(uint32_t error) {
  std::lock_guard lock(mutex_);
  read_error_ = error;
}

uint64_t FakeDurableFile::MutatingCalls() {
  std::lock_guard lock(mutex_);
  return mutating_calls_;
}

void FakeDurableFile::SetFile(const std::string& path, std::string bytes) {
  std::lock_guard lock(mutex_);
  files_[path] = std::move(bytes);
}

std::optional<std::string> FakeDurableFile::File(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

std::map<std::string, std::string> FakeDurableFile::Files() {
  std::lock_guard lock(mutex_);
  return files_;
}

bool FakeDurableFile::HasDirectory(const std::string& path) {
  std::lock_guard lock(mutex_);
  return directories_.contains(path);
}

}  // namespace ferrowyn
