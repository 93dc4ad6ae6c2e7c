#pragma once

#include <sys/types.h>

#include <vector>

#include "native/platform/job.h"

namespace ferrowyn {

// Each assigned child leads its own process group; the job kills those groups when destroyed.
// The children also carry PR_SET_PDEATHSIG, so they die with this program even when it crashes.
class LinuxJob : public Job {
 public:
  LinuxJob() = default;
  LinuxJob(const LinuxJob&) = delete;
  LinuxJob& operator=(const LinuxJob&) = delete;
  ~LinuxJob() override;

  OsStatus Assign(Process& process) override;

 private:
  std::vector<pid_t> groups_;
};

}  // namespace ferrowyn
