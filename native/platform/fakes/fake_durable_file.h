#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "native/platform/durable_file.h"

namespace ferrowyn {

// Files kept in memory (path → bytes). Mutating calls (Write, Remove, CreateDirectories) are
// counted from 1 since construction; a chosen call can be made to fail with a chosen error, and
// a failed call changes nothing, so a test can loop k = 1..N over every write of an operation.
// Write does not require its folder to exist. Thread-safe.
class FakeDurableFile : public DurableFile {
 public:
  OsStatus Write(const std::string& path, std::string_view bytes) override;
  OsResult<std::string> Read(const std::string& path, size_t max_bytes) override;
  OsStatus Remove(const std::string& path) override;
  bool Exists(const std::string& path) override;
  OsStatus CreateDirectories(const std::string& path) override;

  // The k-th mutating call (1-based, counting every call since construction) fails with error.
  void FailMutatingCall(uint64_t k, uint32_t error);
  // The k-th mutating call and every one after it fail with error.
  void FailMutatingCallsFrom(uint64_t k, uint32_t error);
  // Every following Read fails with error; win::kSuccess makes reads work again.
  void FailReads(uint32_t error);
  uint64_t MutatingCalls();

  // Direct access for arranging and checking a test; these are not counted.
  void SetFile(const std::string& path, std::string bytes);
  std::optional<std::string> File(const std::string& path);
  std::map<std::string, std::string> Files();
  bool HasDirectory(const std::string& path);

 private:
  // Counts the call; the error it must fail with, or win::kSuccess.
  uint32_t NextMutatingCall();

  std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::set<std::string> directories_;
  uint64_t mutating_calls_ = 0;
  std::map<uint64_t, uint32_t> fail_at_;
  uint64_t fail_from_ = 0;
  uint32_t fail_from_error_ = win::kSuccess;
  uint32_t read_error_ = win::kSuccess;
};

}  // namespace ferrowyn
