#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "native/platform/process_env.h"

namespace ferrowyn {

// The running process, described from the argc/argv that main() received. Arguments are taken
// strictly as UTF-8: one that is not valid UTF-8 becomes "" and keeps its place.
// LOCALAPPDATA has no Linux counterpart of its own: it reads as $LOCALAPPDATA when that is set
// and not empty, else $XDG_DATA_HOME, else $HOME/.local/share.
class LinuxProcessEnv : public ProcessEnv {
 public:
  LinuxProcessEnv(int argc, const char* const* argv);

  std::vector<std::string> Arguments() override;
  std::string CommandLineTail() override;
  OsResult<std::string> ExecutablePath() override;
  uint32_t ProcessId() override;
  std::optional<std::string> GetVariable(const std::string& name) override;
  OsResult<std::string> CurrentDirectory() override;

 private:
  std::vector<std::string> arguments_;
};

}  // namespace ferrowyn
