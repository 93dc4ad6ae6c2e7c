/*
 * Returns each folder's stored path unless an error is stored for that folder, in which case the
 * error wins. Each folder has its own error field, so one can fail while the other works, and
 * setting a path also clears that folder's failure.
 */
#include "native/platform/fakes/fake_known_folders.h"

namespace ferrowyn {

OsResult<std::string> FakeKnownFolders::ProgramFiles() {
  std::lock_guard lock(mutex_);
  if (program_files_error_ != win::kSuccess) {
    return OsResult<std::string>::Fail(program_files_error_);
  }
  return OsResult<std::string>::Ok(program_files_);
}

OsResult<std::string> FakeKnownFolders::ProgramData() {
  std::lock_guard lock(mutex_);
  if (program_data_error_ != win::kSuccess) {
    return OsResult<std::string>::Fail(program_data_error_);
  }
  return OsResult<std::string>::Ok(program_data_);
}

void FakeKnownFolders::SetProgramFiles(std::string path) {
  std::lock_guard lock(mutex_);
  program_files_ = std::move(path);
  program_files_error_ = win::kSuccess;
}

void FakeKnownFolders::SetProgramData(std::string path) {
  std::lock_guard lock(mutex_);
  program_data_ = std::move(path);
  program_data_error_ = win::kSuccess;
}

void FakeKnownFolders::FailProgramFiles(uint32_t error) {
  std::lock_guard lock(mutex_);
  // win::kSuccess in this field means no failure, so it is replaced here to make sure the folder
  // does fail.
  program_files_error_ = error == win::kSuccess ? win::kFileNotFound : error;
}

void FakeKnownFolders::FailProgramData(uint32_t error) {
  std::lock_guard lock(mutex_);
  program_data_error_ = error == win::kSuccess ? win::kFileNotFound : error;
}

}  // namespace ferrowyn
