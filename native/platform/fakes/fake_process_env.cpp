/*
 * Answers queries about the current process from values held in memory, so a test decides the
 * arguments, path, id, variables and folder. Setters and getters meet only in fields guarded by
 * one mutex. Getters return copies, so a later setter does not alter a result already handed out.
 */
#include "native/platform/fakes/fake_process_env.h"

namespace ferrowyn {

std::vector<std::string> FakeProcessEnv::Arguments() {
  std::lock_guard lock(mutex_);
  return arguments_;
}

std::string FakeProcessEnv::CommandLineTail() {
  std::lock_guard lock(mutex_);
  // The optional is tested, not the text: a tail set to "" is returned as "". Joining at call time
  // lets a later SetArguments show up here.
  return tail_ ? *tail_ : JoinCommandLine(arguments_);
}

OsResult<std::string> FakeProcessEnv::ExecutablePath() {
  std::lock_guard lock(mutex_);
  if (executable_path_error_ != win::kSuccess) {
    return OsResult<std::string>::Fail(executable_path_error_);
  }
  return OsResult<std::string>::Ok(executable_path_);
}

uint32_t FakeProcessEnv::ProcessId() {
  std::lock_guard lock(mutex_);
  return pid_;
}

std::optional<std::string> FakeProcessEnv::GetVariable(const std::string& name) {
  std::lock_guard lock(mutex_);
  auto it = variables_.find(name);
  // A variable set to an empty string is still found, so callers can tell it from an unset one.
  if (it == variables_.end()) return std::nullopt;
  return it->second;
}

OsResult<std::string> FakeProcessEnv::CurrentDirectory() {
  std::lock_guard lock(mutex_);
  if (current_directory_error_ != win::kSuccess) {
    return OsResult<std::string>::Fail(current_directory_error_);
  }
  return OsResult<std::string>::Ok(current_directory_);
}

void FakeProcessEnv::SetArguments(std::vector<std::string> arguments) {
  std::lock_guard lock(mutex_);
  arguments_ = std::move(arguments);
}

void FakeProcessEnv::SetCommandLineTail(std::optional<std::string> tail) {
  std::lock_guard lock(mutex_);
  tail_ = std::move(tail);
}

void FakeProcessEnv::SetExecutablePath(std::string path) {
  std::lock_guard lock(mutex_);
  executable_path_ = std::move(path);
  // The getter checks the error first, so a new path must also clear an earlier scripted failure.
  executable_path_error_ = win::kSuccess;
}

void FakeProcessEnv::FailExecutablePath(uint32_t error) {
  std::lock_guard lock(mutex_);
  // kSuccess would read as "no failure" in the getter, so it is stored as kGenFailure.
  executable_path_error_ = error == win::kSuccess ? win::kGenFailure : error;
}

void FakeProcessEnv::SetProcessId(uint32_t pid) {
  std::lock_guard lock(mutex_);
  pid_ = pid;
}

void FakeProcessEnv::SetVariable(const std::string& name, std::string value) {
  std::lock_guard lock(mutex_);
  variables_[name] = std::move(value);
}

void FakeProcessEnv::UnsetVariable(const std::string& name) {
  std::lock_guard lock(mutex_);
  variables_.erase(name);
}

void FakeProcessEnv::SetCurrentDirectory(std::string path) {
  std::lock_guard lock(mutex_);
  current_directory_ = std::move(path);
  current_directory_error_ = win::kSuccess;
}

void FakeProcessEnv::FailCurrentDirectory(uint32_t error) {
  std::lock_guard lock(mutex_);
  current_directory_error_ = error == win::kSuccess ? win::kGenFailure : error;
}

}  // namespace ferrowyn
