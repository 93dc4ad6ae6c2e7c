#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/platform/os_result.h"

namespace ferrowyn {

// The executable suffix of the platform ("" on Linux, ".exe" on Windows), so that path checks
// read the same everywhere.
std::string_view ExecutableSuffix();

// Splits a command-line tail (everything after the program name) by the Windows rules for
// arguments after the first (CommandLineToArgvW): blanks separate arguments outside quotes;
// 2n backslashes before a quote give n backslashes and the quote toggles quoting; 2n+1 give n
// backslashes and a literal quote; other backslashes are literal; "" inside quotes is a literal
// quote that also ends the quoted part; blanks are space and tab only; trailing blanks give no
// empty argument. Works on UTF-8 bytes, which never contain these ASCII characters inside a
// sequence.
std::vector<std::string> SplitCommandLine(std::string_view tail);

// The inverse of SplitCommandLine: quotes each argument only where needed, so that
// SplitCommandLine(JoinCommandLine(args)) == args for every list, empty arguments included.
std::string JoinCommandLine(const std::vector<std::string>& args);

// What a process knows about itself: its command line, executable, id, environment and folder.
class ProcessEnv {
 public:
  virtual ~ProcessEnv() = default;
  // argv[1..] as UTF-8; an argument that is not valid UTF-8 becomes "" and keeps its place.
  virtual std::vector<std::string> Arguments() = 0;
  // The command-line tail as Windows hands it to the entry point. On Linux: argv[1..] joined by
  // JoinCommandLine, so "--recover-proxy " (a trailing blank inside the argument) stays distinct.
  virtual std::string CommandLineTail() = 0;
  // Absolute path of the running executable.
  virtual OsResult<std::string> ExecutablePath() = 0;
  virtual uint32_t ProcessId() = 0;
  // The variable's value; std::nullopt when unset. Set-but-empty gives "".
  virtual std::optional<std::string> GetVariable(const std::string& name) = 0;
  virtual OsResult<std::string> CurrentDirectory() = 0;
};

// The running process. Arguments come from the argc/argv that main() received; call
// InitSystemProcessEnv once at the start of main() before using SystemProcessEnv().
void InitSystemProcessEnv(int argc, char** argv);
ProcessEnv& SystemProcessEnv();

}  // namespace ferrowyn
