#pragma once

#include <sys/types.h>

#include <optional>

#include "native/platform/linux/scoped_fd.h"
#include "native/platform/process.h"

namespace ferrowyn {

// A process reached through a pidfd. Children started here are kept as zombies after they end
// (waitid with WNOWAIT) until the handle goes, so the id and /proc entry stay theirs.
class LinuxProcess : public Process {
 public:
  // status_fd and resume_fd are set only for a child that waits suspended before exec.
  LinuxProcess(pid_t pid, ScopedFd pidfd, bool own_child, ScopedFd status_fd, ScopedFd resume_fd);
  ~LinuxProcess() override;

  uint32_t Id() const override { return static_cast<uint32_t>(pid_); }
  OsResult<std::unique_ptr<Process>> Duplicate() override;
  OsResult<std::unique_ptr<Process>> DuplicateToWait() override;
  OsStatus Wait(uint32_t timeout_ms) override;
  OsResult<size_t> WaitAnyOrEnd(const std::vector<Waitable*>& objects,
                                uint32_t timeout_ms) override;
  OsResult<uint32_t> ExitCode() override;
  OsStatus Terminate(uint32_t exit_code) override;
  OsStatus Resume() override;
  OsResult<uint64_t> CreationTime() override;
  OsResult<std::string> ImagePath() override;

  // For Job: a suspended child may still be moved into its own process group.
  bool IsSuspendedChild() const { return own_child_ && resume_fd_.valid(); }
  // Asks the child to tie itself to the launcher thread (PR_SET_PDEATHSIG) when resumed.
  void TieToLauncherOnResume() { tie_on_resume_ = true; }

  // What the handle may do besides waiting. A pidfd carries no rights of its own, so the handle
  // keeps them as Windows would.
  enum class Rights { kWaitOnly, kWaitAndQuery, kAll };
  void LimitTo(Rights rights) { rights_ = rights; }

 private:
  bool Ended();
  // True when /proc/<pid> may already describe another process: it ended and is not our zombie.
  bool MayBeGone();

  pid_t pid_;
  ScopedFd pidfd_;
  bool own_child_;
  ScopedFd status_fd_;
  ScopedFd resume_fd_;
  bool tie_on_resume_ = false;
  Rights rights_ = Rights::kAll;
  std::optional<uint32_t> terminate_code_;
};

}  // namespace ferrowyn
