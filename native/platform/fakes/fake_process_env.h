#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "native/platform/process_env.h"

namespace ferrowyn {

// A process description made of chosen parts. The command-line tail follows the arguments
// (JoinCommandLine) unless a tail of its own was set. Thread-safe.
class FakeProcessEnv : public ProcessEnv {
 public:
  FakeProcessEnv() = default;
  explicit FakeProcessEnv(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}

  std::vector<std::string> Arguments() override;
  std::string CommandLineTail() override;
  OsResult<std::string> ExecutablePath() override;
  uint32_t ProcessId() override;
  std::optional<std::string> GetVariable(const std::string& name) override;
  OsResult<std::string> CurrentDirectory() override;

  void SetArguments(std::vector<std::string> arguments);
  // A tail that differs from the joined arguments (for example "--recover-proxy ");
  // std::nullopt goes back to following the arguments.
  void SetCommandLineTail(std::optional<std::string> tail);
  void SetExecutablePath(std::string path);
  void FailExecutablePath(uint32_t error);
  void SetProcessId(uint32_t pid);
  void SetVariable(const std::string& name, std::string value);
  void UnsetVariable(const std::string& name);
  void SetCurrentDirectory(std::string path);
  void FailCurrentDirectory(uint32_t error);

 private:
  std::mutex mutex_;
  std::vector<std::string> arguments_;
  std::optional<std::string> tail_;
  std::string executable_path_ = "/fake/bin/oarlight";
  uint32_t executable_path_error_ = win::kSuccess;
  uint32_t pid_ = 4242;
  std::map<std::string, std::string> variables_;
  std::string current_directory_ = "/fake/cwd";
  uint32_t current_directory_error_ = win::kSuccess;
};

}  // namespace ferrowyn
