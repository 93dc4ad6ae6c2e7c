/*
 * Turns two environment variables into fault switches. ReadTestSwitches handles the check variable
 * first, then splits the run variable at commas and gives each item to ApplyRunItem, which parses
 * timed items with Milliseconds. The first unknown value ends the reading with an error text;
 * switches set before it stay in the result, so a caller has to look at the error first.
 */
#include "tools/mihomo-standin/test_switches.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace ferrowyn::standin {
namespace {

// An unset variable and an empty one look the same to the caller: no switch.
std::string_view Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

// "name:N" with N a decimal number of milliseconds from 0 to one day.
std::optional<int> Milliseconds(std::string_view item, std::string_view name) {
  // The size test comes first, so the index below is in range and something follows the colon:
  // "exit-after-ms:" is refused.
  if (item.size() <= name.size() + 1 || item.substr(0, name.size()) != name ||
      item[name.size()] != ':') {
    return std::nullopt;
  }
  const std::string_view digits = item.substr(name.size() + 1);
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Parsing stops at the first character that does not fit, so `end` must reach the end of the
  // text: "300x" is refused.
  if (error != std::errc() || end != digits.data() + digits.size() || value < 0 ||
      value > 86'400'000) {
    return std::nullopt;
  }
  return value;
}

bool ApplyRunItem(std::string_view item, RunSwitches& run) {
  if (item == "exit-now") {
    run.exit_now = true;
  } else if (item == "no-listen") {
    run.no_listen = true;
  } else if (item == "listen-any") {
    run.listen_any = true;
  } else if (item == "stall") {
    run.stall = true;
  } else if (item == "tun-no-route") {
    run.tun_no_route = true;
  } else if (auto exit_ms = Milliseconds(item, "exit-after-ms")) {
    run.exit_after_ms = *exit_ms;
  } else if (auto listen_ms = Milliseconds(item, "listen-after-ms")) {
    run.listen_after_ms = *listen_ms;
  } else {
    return false;
  }
  return true;
}

}  // namespace

TestSwitchesResult ReadTestSwitches() {
  TestSwitchesResult result;
  const std::string_view check = Variable(kCheckSwitchVariable);
  if (check == "fail") {
    result.switches.check = CheckSwitch::kFail;
  } else if (check == "hang") {
    result.switches.check = CheckSwitch::kHang;
  } else if (check == "crash") {
    result.switches.check = CheckSwitch::kCrash;
  } else if (!check.empty()) {
    result.error = std::string("unknown ") + kCheckSwitchVariable + " value \"" +
                   std::string(check) + "\"";
    return result;
  }

  std::string_view run = Variable(kRunSwitchVariable);
  while (!run.empty()) {
    const size_t comma = run.find(',');
    const std::string_view item = run.substr(0, comma);
    if (!ApplyRunItem(item, result.switches.run)) {
      result.error = std::string("unknown ") + kRunSwitchVariable + " item \"" +
                     std::string(item) + "\"";
      return result;
    }
    // A trailing comma leaves nothing and ends the loop, while an empty item between two commas is
    // refused as unknown.
    run = comma == std::string_view::npos ? std::string_view() : run.substr(comma + 1);
  }
  return result;
}

}  // namespace ferrowyn::standin
