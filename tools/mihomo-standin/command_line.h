#pragma once

#include <optional>
#include <string>

namespace ferrowyn::standin {

// The two command lines the engine uses: "-d DIR -t -f FILE" (dry check) and "-d DIR -f FILE" (run).
struct CommandLine {
  std::string home_dir;
  std::string config_file;
  bool check_only = false;
};

// Accepts exactly those two forms, items in that order; anything else is empty.
std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv);

}  // namespace ferrowyn::standin
