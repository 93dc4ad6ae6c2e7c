/*
 * Tests the argument count before the flags, so argv is not read past its end. The count includes
 * the program name: six items can be a dry check, five a run. Empty directory or file names are
 * refused too.
 */
#include "tools/mihomo-standin/command_line.h"

#include <string_view>

namespace ferrowyn::standin {

std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv) {
  auto is = [&](int index, std::string_view text) { return std::string_view(argv[index]) == text; };
  CommandLine line;
  if (argc == 6 && is(1, "-d") && is(3, "-t") && is(4, "-f")) {
    line.check_only = true;
    line.config_file = argv[5];
  } else if (argc == 5 && is(1, "-d") && is(3, "-f")) {
    line.config_file = argv[4];
  } else {
    return std::nullopt;
  }
  line.home_dir = argv[2];
  if (line.home_dir.empty() || line.config_file.empty()) {
    return std::nullopt;
  }
  return line;
}

}  // namespace ferrowyn::standin
