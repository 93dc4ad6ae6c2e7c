#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace ferrowyn::testing {

// A child program spoken to one line at a time: its stdin and stdout are pipes, its stderr is
// the test's. Killed at destruction if it still runs.
class LineChild {
 public:
  explicit LineChild(const std::vector<std::string>& argv);
  ~LineChild();
  LineChild(const LineChild&) = delete;
  LineChild& operator=(const LineChild&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Sends one line and reads the answer line; empty when none came within timeout_ms.
  std::string Ask(const std::string& line, int timeout_ms);
  // Closes its stdin and waits for its exit code; empty when it did not exit in time.
  std::optional<int> Finish(int timeout_ms);
  void Kill();

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string pending_;
  std::optional<int> exit_code_;
};

// Runs a program to its end and gives its exit code (-1 when it did not end normally or in
// time). Quiet: its stdout goes nowhere.
int RunToEnd(const std::vector<std::string>& argv, int timeout_ms, bool quiet = false);

}  // namespace ferrowyn::testing
