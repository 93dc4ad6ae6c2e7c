#pragma once

namespace ferrowyn {

// The status pipe between a forked child and its parent (close-on-exec on the child's side, so a
// successful exec shows as end-of-file). The child writes one int: 0 = "suspended and ready to
// run the program", any other value = the errno of the step that failed, after which it exits.
struct ChildReport {
  enum Kind { kExecuted, kReady, kFailed, kBroken } kind;
  int error = 0;
};

// Reads the next report; blocks until the child writes or the pipe closes.
ChildReport ReadChildReport(int fd);

// The byte a suspended child reads to go on: tied to the launcher (it must die with this
// program) or not.
inline constexpr char kResumePlain = 'R';
inline constexpr char kResumeTied = 'J';

}  // namespace ferrowyn
