#pragma once

#include <string>

#include "tools/mihomo-standin/config_check.h"
#include "tools/mihomo-standin/test_switches.h"

namespace ferrowyn::standin {

struct RunOutcome {
  int exit_code = 0;
  std::string error;  // one line for stderr; empty on a clean stop
};

// Opens the mixed listener on 127.0.0.1 (and the TUN adapter when configured) and serves until
// SIGTERM, SIGINT or SIGHUP, which end the run with exit code 0.
RunOutcome RunEngine(const StandinConfig& config, const RunSwitches& switches);

}  // namespace ferrowyn::standin
