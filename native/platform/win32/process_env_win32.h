#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/platform/process_env.h"

namespace ferrowyn {

// The command-line tail of a whole Windows command line, as the entry point receives it: the
// program name is skipped by the rule for the first argument (quoted up to the next quote, else
// up to the first blank), then the blanks after it. UTF-16 in, UTF-16 out.
std::wstring_view CommandLineTailOf(std::wstring_view command_line);

// UTF-16 as UTF-8, but an unpaired surrogate becomes its three-byte form instead of U+FFFD, so
// that it still splits like any other character and then fails the strict UTF-8 check.
std::string LooseUtf8(std::wstring_view utf16);

// The running process, described from GetCommandLineW: the arguments are the tail split by
// SplitCommandLine; one that is not valid text becomes "" and keeps its place.
class Win32ProcessEnv : public ProcessEnv {
 public:
  explicit Win32ProcessEnv(std::wstring command_line);

  std::vector<std::string> Arguments() override;
  std::string CommandLineTail() override;
  OsResult<std::string> ExecutablePath() override;
  uint32_t ProcessId() override;
  std::optional<std::string> GetVariable(const std::string& name) override;
  OsResult<std::string> CurrentDirectory() override;

 private:
  std::string tail_;
  std::vector<std::string> arguments_;
};

}  // namespace ferrowyn
