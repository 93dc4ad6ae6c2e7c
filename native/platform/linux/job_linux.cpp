/*
 * Ties child processes to a job by making each one the leader of its own process group, which the
 * job later kills as a whole. Assign must come before the child is resumed.
 */
#include "native/platform/linux/job_linux.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "native/platform/linux/process_linux.h"

namespace ferrowyn {

LinuxJob::~LinuxJob() {
  for (pid_t group : groups_) {
    // Also reaches descendants that stayed in the child's group.
    killpg(group, SIGKILL);
  }
}

OsStatus LinuxJob::Assign(Process& process) {
  auto* child = dynamic_cast<LinuxProcess*>(&process);
  if (child == nullptr) {
    return OsStatus::Fail(win::kInvalidParameter);
  }
  if (!child->IsSuspendedChild()) {
    return OsStatus::Fail(win::kAccessDenied);
  }
  const auto pid = static_cast<pid_t>(child->Id());
  // Allowed because the child has not called exec yet.
  if (setpgid(pid, pid) != 0) {
    return OsStatus::Fail(win::WinErrorFromErrno(errno));
  }
  child->TieToLauncherOnResume();
  groups_.push_back(pid);
  return OsStatus::Ok();
}

}  // namespace ferrowyn
