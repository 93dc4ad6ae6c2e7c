#pragma once

#include "native/platform/os_result.h"

namespace ferrowyn {

class Process;

// A kill-on-close job: destroying it ends every process assigned to it (and, on Linux, the
// processes they started and kept in their process group). Not thread-safe.
class Job {
 public:
  // Ends the assigned processes.
  virtual ~Job() = default;

  // Puts a process into the job. The process must come from the same launcher. On Linux only a
  // child that was started suspended and not yet resumed can join (kAccessDenied otherwise), so
  // it never runs an instruction outside the job.
  virtual OsStatus Assign(Process& process) = 0;
};

}  // namespace ferrowyn
