// mihomo stand-in: accepts the client's two command lines, checks its mihomo.yaml, and in run
// mode serves the mixed port (and the TUN adapter) the client relies on.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/mihomo-standin/command_line.h"
#include "tools/mihomo-standin/config_check.h"
#include "tools/mihomo-standin/geo_files.h"
#include "tools/mihomo-standin/run_mode.h"
#include "tools/mihomo-standin/test_switches.h"

namespace ferrowyn::standin {
namespace {

// Used for a refused configuration, a missing geo file and the switches that force a failure;
// kExitUsage is for a bad command line or bad switches.
constexpr int kExitInvalid = 1;
constexpr int kExitUsage = 2;

// Reasons go out as exactly one line, whatever bytes the configuration held.
int Refuse(int exit_code, std::string reason) {
  for (char& c : reason) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
    // turn into '?'.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      c = '?';
    }
  }
  std::fprintf(stderr, "mihomo: %s\n", reason.c_str());
  return exit_code;
}

[[noreturn]] void HangForever() {
  // pause returns once a signal handler has run, so it has to be called again.
  for (;;) {
    ::pause();
  }
}

[[noreturn]] void Crash() {
  // A zero core limit keeps the deliberate abort from leaving a core file behind.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  std::abort();
}

int Main(int argc, char** argv) {
  const std::optional<CommandLine> line = ParseCommandLine(argc, argv);
  if (!line) {
    return Refuse(kExitUsage, "usage: mihomo -d DIR [-t] -f FILE");
  }
  const TestSwitchesResult switches = ReadTestSwitches();
  if (!switches.error.empty()) {
    return Refuse(kExitUsage, switches.error);
  }

  // The switches act before the files are looked at, so a forced result does not depend on the
  // configuration. kHang and kCrash need no break because their functions do not return.
  if (line->check_only) {
    switch (switches.switches.check) {
      case CheckSwitch::kFail:
        return Refuse(kExitInvalid, std::string("configuration refused by ") + kCheckSwitchVariable);
      case CheckSwitch::kHang:
        HangForever();
      case CheckSwitch::kCrash:
        Crash();
      case CheckSwitch::kNone:
        break;
    }
  } else if (switches.switches.run.exit_now) {
    return Refuse(kExitInvalid, std::string("exiting at once as ") + kRunSwitchVariable + " asks");
  }

  if (const auto missing = MissingGeoFile(line->home_dir)) {
    return Refuse(kExitInvalid, *missing + " is missing in " + line->home_dir);
  }
  const ConfigCheckResult check = CheckConfigFile(line->config_file);
  if (!check.ok) {
    return Refuse(kExitInvalid, "invalid configuration: " + check.reason);
  }
  // A check ends here, after the same tests a run has to pass, and opens no port or adapter.
  if (line->check_only) {
    std::printf("configuration file %s test is successful\n", line->config_file.c_str());
    return 0;
  }
  const RunOutcome outcome = RunEngine(check.config, switches.switches.run);
  if (!outcome.error.empty()) {
    return Refuse(outcome.exit_code, outcome.error);
  }
  return outcome.exit_code;
}

}  // namespace
}  // namespace ferrowyn::standin

int main(int argc, char** argv) { return ferrowyn::standin::Main(argc, argv); }
