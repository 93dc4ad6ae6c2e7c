#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "native/platform/known_folders.h"

namespace ferrowyn {

// Known folders with chosen values, or chosen failures. Thread-safe.
class FakeKnownFolders : public KnownFolders {
 public:
  FakeKnownFolders(std::string program_files = "/fake/ProgramFiles",
                   std::string program_data = "/fake/ProgramData")
      : program_files_(std::move(program_files)), program_data_(std::move(program_data)) {}

  OsResult<std::string> ProgramFiles() override;
  OsResult<std::string> ProgramData() override;

  void SetProgramFiles(std::string path);
  void SetProgramData(std::string path);
  // The folder fails with this error until it is set again.
  void FailProgramFiles(uint32_t error);
  void FailProgramData(uint32_t error);

 private:
  std::mutex mutex_;
  std::string program_files_;
  std::string program_data_;
  uint32_t program_files_error_ = win::kSuccess;
  uint32_t program_data_error_ = win::kSuccess;
};

}  // namespace ferrowyn
