/*
 * Reads the arguments as strict pairs of flag and value, with ports checked by ParsePort. The
 * first problem ends the parse with no result, which main answers with the usage text.
 */
#include "tools/provider-devserver/src/command_line.h"

#include <charconv>
#include <string_view>

namespace ferrowyn::devserver {
namespace {

std::optional<int> ParsePort(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is not part of a number, so the end check is what
  // rejects "80a". "70000" parses but fails the range, and an empty text sets ec.
  if (ec != std::errc{} || end != text.data() + text.size() || value < 0 || value > 65535) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv) {
  CommandLine result;
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    // A flag in last place has no value, so even a known one is refused here.
    if (i + 1 >= argc) return std::nullopt;
    std::string_view value = argv[++i];
    if (flag == "--port" || flag == "--probe-port") {
      auto port = ParsePort(value);
      if (!port) return std::nullopt;
      (flag == "--port" ? result.port : result.probe_port) = *port;
    } else if (flag == "--fixture" && !value.empty()) {
      result.fixture_file = value;
    } else if (flag == "--ca-dir" && !value.empty()) {
      result.ca_dir = value;
    } else {
      return std::nullopt;
    }
  }
  return result;
}

}  // namespace ferrowyn::devserver
