/*
 * Drives one Linux process through its pidfd and gives the answers a Windows process handle would
 * give. Waits poll the pidfd, exit codes come from waitid, and the creation time and image path
 * are read from /proc by pid. Queries leave an ended child as a zombie and only the destructor
 * reaps here, so the pid and /proc entry stay that child's while its handle lives. A child started
 * suspended needs one call to Resume before it runs its program. The rights set through LimitTo
 * are checked in these methods.
 */
#include "native/platform/linux/process_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include "native/platform/linux/pidfd_linux.h"
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fstream>
#include <sstream>
#include <vector>

#include "native/platform/linux/launcher_thread_linux.h"
#include "native/platform/linux/status_pipe_linux.h"
#include "native/platform/wait_any.h"

namespace ferrowyn {

LinuxProcess::LinuxProcess(pid_t pid, ScopedFd pidfd, bool own_child, ScopedFd status_fd,
                           ScopedFd resume_fd)
    : pid_(pid),
      pidfd_(std::move(pidfd)),
      own_child_(own_child),
      status_fd_(std::move(status_fd)),
      resume_fd_(std::move(resume_fd)) {}

LinuxProcess::~LinuxProcess() {
  // A child still waiting to be resumed reads end-of-file and exits without running.
  resume_fd_.Reset();
  status_fd_.Reset();
  if (!own_child_) {
    return;
  }
  // Without WNOWAIT this waitid reaps a child that has ended. A si_pid still 0 means it is
  // running, so the pidfd moves to the launcher thread.
  siginfo_t info{};
  if (waitid(P_PIDFD, static_cast<id_t>(pidfd_.get()), &info, WEXITED | WNOHANG) == 0 &&
      info.si_pid == 0) {
    LauncherThread::Instance().Adopt(std::move(pidfd_));
  }
}

OsResult<std::unique_ptr<Process>> LinuxProcess::Duplicate() {
  // The lower bound 3 keeps the copy off the standard input, output and error descriptors even
  // when one of those is closed.
  ScopedFd copy(fcntl(pidfd_.get(), F_DUPFD_CLOEXEC, 3));
  if (!copy.valid()) {
    return OsResult<std::unique_ptr<Process>>::Fail(win::WinErrorFromErrno(errno));
  }
  // The copy never reaps: the original handle (or the launcher) does. It may do what this
  // handle may, and no more, as DuplicateHandle with DUPLICATE_SAME_ACCESS.
  auto duplicate =
      std::make_unique<LinuxProcess>(pid_, std::move(copy), false, ScopedFd(), ScopedFd());
  duplicate->LimitTo(rights_);
  return OsResult<std::unique_ptr<Process>>::Ok(std::move(duplicate));
}

OsResult<std::unique_ptr<Process>> LinuxProcess::DuplicateToWait() {
  auto copy = Duplicate();
  if (copy) {
    // Narrowing comes after Duplicate, which has just given the copy this handle's own rights.
    static_cast<LinuxProcess&>(**copy).LimitTo(Rights::kWaitOnly);
  }
  return copy;
}

// A failed poll also counts as not ended.
bool LinuxProcess::Ended() { return Wait(0).ok(); }

bool LinuxProcess::MayBeGone() {
  if (!Ended()) {
    return false;
  }
  siginfo_t info{};
  // Success means the process is our own unreaped zombie, which still holds its pid. For a process
  // that is not our child, or was already reaped, waitid fails with ECHILD.
  return waitid(P_PIDFD, static_cast<id_t>(pidfd_.get()), &info,
                WEXITED | WNOHANG | WNOWAIT) != 0;
}

OsStatus LinuxProcess::Wait(uint32_t timeout_ms) {
  using Steady = std::chrono::steady_clock;
  const auto deadline = Steady::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int slice = -1;
    if (timeout_ms != kInfiniteWait) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - Steady::now())
                            .count();
      // A deadline already passed becomes 0, so the pidfd is still polled once. Timeouts above
      // INT_MAX milliseconds, about 24.8 days, take several rounds.
      slice = static_cast<int>(std::clamp<int64_t>(left, 0, INT_MAX));
    }
    pollfd fd{pidfd_.get(), POLLIN, 0};
    const int ready = poll(&fd, 1, slice);
    if (ready > 0) {
      return OsStatus::Ok();
    }
    if (ready == 0) {
      if (slice == 0 || Steady::now() >= deadline) {
        return OsStatus::Fail(win::kWaitTimeout);
      }
      continue;
    }
    // After a signal the loop polls again with only the time that is left, so signals don't
    // lengthen the wait.
    if (errno != EINTR) {
      return OsStatus::Fail(win::WinErrorFromErrno(errno));
    }
  }
}

namespace {

// The pidfd as one more object of a WaitAny: readable once the process has ended.
class PidfdWaitable final : public Waitable {
 public:
  explicit PidfdWaitable(int fd) : fd_(fd) {}
  NativeWaitHandle WaitHandle() const override { return fd_; }

 private:
  int fd_;
};

}  // namespace

OsResult<size_t> LinuxProcess::WaitAnyOrEnd(const std::vector<Waitable*>& objects,
                                            uint32_t timeout_ms) {
  PidfdWaitable ended(pidfd_.get());
  std::vector<Waitable*> all = objects;
  // The process goes last so that the caller's objects keep their positions in the list.
  all.push_back(&ended);
  return WaitAny(all, timeout_ms);
}

OsResult<uint32_t> LinuxProcess::ExitCode() {
  if (rights_ == Rights::kWaitOnly) {
    return OsResult<uint32_t>::Fail(win::kAccessDenied);
  }
  siginfo_t info{};
  // WNOWAIT leaves the zombie in place, so the code can be read again. ECHILD means the process is
  // not ours to wait for, and its exit code can't be had this way.
  if (waitid(P_PIDFD, static_cast<id_t>(pidfd_.get()), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return OsResult<uint32_t>::Fail(errno == ECHILD ? win::kNotSupported
                                                    : win::WinErrorFromErrno(errno));
  }
  if (info.si_pid == 0) {
    return OsResult<uint32_t>::Ok(kStillActive);
  }
  if (info.si_code == CLD_EXITED) {
    return OsResult<uint32_t>::Ok(static_cast<uint32_t>(info.si_status));
  }
  // SIGKILL leaves no exit code of its own, so the code passed to Terminate stands in for it. A
  // SIGKILL without an earlier Terminate falls through to the line below.
  if (terminate_code_ && info.si_status == SIGKILL) {
    return OsResult<uint32_t>::Ok(*terminate_code_);
  }
  // Death by a signal follows the shell convention: SIGSEGV, 11, gives 139.
  return OsResult<uint32_t>::Ok(128u + static_cast<uint32_t>(info.si_status));
}

OsStatus LinuxProcess::Terminate(uint32_t exit_code) {
  if (rights_ != Rights::kAll || Ended()) {
    return OsStatus::Fail(win::kAccessDenied);
  }
  terminate_code_ = exit_code;
  if (PidfdSendSignal(pidfd_.get(), SIGKILL) != 0) {
    // ESRCH means the process ended after the check above, so it gets the same answer as one found
    // ended there.
    return OsStatus::Fail(errno == ESRCH ? win::kAccessDenied : win::WinErrorFromErrno(errno));
  }
  return OsStatus::Ok();
}

OsStatus LinuxProcess::Resume() {
  if (!resume_fd_.valid()) {
    return OsStatus::Fail(win::kInvalidHandle);
  }
  const char command = tie_on_resume_ ? kResumeTied : kResumePlain;
  const bool sent = write(resume_fd_.get(), &command, 1) == 1;
  // Closing the pipe makes a second Resume fail with kInvalidHandle and turns IsSuspendedChild
  // false.
  resume_fd_.Reset();
  if (!sent) {
    status_fd_.Reset();
    return OsStatus::Fail(win::kBrokenPipe);
  }
  const ChildReport report = ReadChildReport(status_fd_.get());
  status_fd_.Reset();
  if (report.kind == ChildReport::kExecuted) {
    return OsStatus::Ok();
  }
  return OsStatus::Fail(report.kind == ChildReport::kFailed ? win::WinErrorFromErrno(report.error)
                                                            : win::kGenFailure);
}

OsResult<uint64_t> LinuxProcess::CreationTime() {
  if (rights_ == Rights::kWaitOnly) {
    return OsResult<uint64_t>::Fail(win::kAccessDenied);
  }
  std::ifstream file("/proc/" + std::to_string(pid_) + "/stat");
  std::string line;
  if (!file || !std::getline(file, line)) {
    return OsResult<uint64_t>::Fail(win::kInvalidParameter);
  }
  // The command name may hold blanks and parentheses; fields resume after the last ')'.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) {
    return OsResult<uint64_t>::Fail(win::kInvalidData);
  }
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  // Field 3 (state) is the first after ')'; start time is field 22.
  int index = 2;
  // Each field read raises index by one, so after 20 reads it is 22 and field holds the start
  // time. A shorter line leaves index below 22.
  while (index < 22 && fields >> field) {
    ++index;
  }
  if (index != 22) {
    return OsResult<uint64_t>::Fail(win::kInvalidData);
  }
  uint64_t ticks = 0;
  try {
    ticks = std::stoull(field);
  } catch (...) {
    return OsResult<uint64_t>::Fail(win::kInvalidData);
  }
  // Checked after the read: if the process had not ended by now, the line read above was its own.
  if (MayBeGone()) {
    return OsResult<uint64_t>::Fail(win::kInvalidParameter);
  }
  const long ticks_per_second = sysconf(_SC_CLK_TCK);
  // Clock ticks since boot become units of 100 ns: at 100 ticks a second, one tick is 100,000
  // units.
  return OsResult<uint64_t>::Ok(ticks * (10'000'000u / static_cast<uint64_t>(ticks_per_second)));
}

OsResult<std::string> LinuxProcess::ImagePath() {
  if (rights_ == Rights::kWaitOnly) {
    return OsResult<std::string>::Fail(win::kAccessDenied);
  }
  std::vector<char> buffer(32768);
  const std::string link = "/proc/" + std::to_string(pid_) + "/exe";
  const ssize_t length = readlink(link.c_str(), buffer.data(), buffer.size());
  if (length < 0) {
    return OsResult<std::string>::Fail(errno == ENOENT ? win::kInvalidParameter
                                                       : win::WinErrorFromErrno(errno));
  }
  // readlink cuts a long path without an error, so a completely full buffer is treated as cut.
  if (static_cast<size_t>(length) == buffer.size()) {
    return OsResult<std::string>::Fail(win::kInsufficientBuffer);
  }
  if (MayBeGone()) {
    return OsResult<std::string>::Fail(win::kInvalidParameter);
  }
  return OsResult<std::string>::Ok(std::string(buffer.data(), static_cast<size_t>(length)));
}

}  // namespace ferrowyn
