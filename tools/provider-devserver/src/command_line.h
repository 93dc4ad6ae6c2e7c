#pragma once

#include <optional>
#include <string>

namespace ferrowyn::devserver {

struct CommandLine {
  int port = 8080;
  int probe_port = 0;
  std::string fixture_file;  // empty: the built-in fixture
  std::string ca_dir;        // empty: a fresh temporary folder
};

inline constexpr const char* kUsage =
    "usage: provider-devserver [--port N] [--probe-port N] [--fixture FILE] [--ca-dir DIR]";

// Parses argv; none on any unknown flag, missing value or port outside 0..65535.
std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv);

}  // namespace ferrowyn::devserver
