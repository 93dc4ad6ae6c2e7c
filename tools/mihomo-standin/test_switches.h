#pragma once

#include <optional>
#include <string>

namespace ferrowyn::standin {

// Fault switches that let tests drive the client's error paths through a real process.
// Read once from the environment:
//   FERROWYN_STANDIN_CHECK = fail | hang | crash
//   FERROWYN_STANDIN_RUN   = comma-separated list of
//       exit-now | exit-after-ms:N | no-listen | listen-any | listen-after-ms:N | stall | tun-no-route
enum class CheckSwitch { kNone, kFail, kHang, kCrash };

struct RunSwitches {
  bool exit_now = false;
  std::optional<int> exit_after_ms;
  bool no_listen = false;
  bool listen_any = false;
  int listen_after_ms = 0;
  bool stall = false;
  bool tun_no_route = false;
};

struct TestSwitches {
  CheckSwitch check = CheckSwitch::kNone;
  RunSwitches run;
};

inline constexpr const char* kCheckSwitchVariable = "FERROWYN_STANDIN_CHECK";
inline constexpr const char* kRunSwitchVariable = "FERROWYN_STANDIN_RUN";

struct TestSwitchesResult {
  TestSwitches switches;
  std::string error;  // non-empty when a variable holds a value we do not know
};

TestSwitchesResult ReadTestSwitches();

}  // namespace ferrowyn::standin
