#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include "native/platform/linux/pidfd_linux.h"
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "native/platform/job.h"
#include "native/platform/linux/job_linux.h"
#include "native/platform/linux/launcher_thread_linux.h"
#include "native/platform/linux/process_linux.h"
#include "native/platform/linux/process_output_linux.h"
#include "native/platform/linux/status_pipe_linux.h"

namespace ferrowyn {
namespace {

// What the child runs, prepared before it is made: between fork and exec the child may only
// make async-signal-safe calls.
struct ChildPlan {
  const char* program;
  char* const* argv;
  char* const* envp;
  const char* working_directory;  // nullptr: keep
};

// What a suspended child also needs: its end of the status pipe, the pipe it waits on for its
// resume, and the program that forked it.
struct SuspendedPlan {
  ChildPlan child;
  int status_fd;
  int resume_fd;
  pid_t parent;
};

void Report(int fd, int value) {
  ssize_t ignored = write(fd, &value, sizeof value);
  (void)ignored;
}

[[noreturn]] void Fail(int fd, int err) {
  Report(fd, err == 0 ? EIO : err);
  _exit(127);
}

// Closes every descriptor except 0-2 and the (sorted) ones to keep.
void CloseOthers(std::array<int, 2> keep) {
  unsigned int from = 3;
  for (int fd : keep) {
    if (fd < 3) {
      continue;
    }
    if (static_cast<unsigned int>(fd) > from) {
      close_range(from, static_cast<unsigned int>(fd) - 1, 0);
    }
    from = static_cast<unsigned int>(fd) + 1;
  }
  close_range(from, ~0u, 0);
}

// The forked child of a suspended start: it reports once it is ready, waits for its resume,
// then runs the program.
[[noreturn]] void RunSuspendedChild(const SuspendedPlan& plan) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) {
    signal(sig, SIG_DFL);
  }

  const int null_fd = open("/dev/null", O_RDWR);
  if (null_fd < 0) {
    Fail(plan.status_fd, errno);
  }
  for (int target = 0; target < 3; ++target) {
    if (dup2(null_fd, target) < 0) {
      Fail(plan.status_fd, errno);
    }
  }
  if (null_fd > 2) {
    close(null_fd);
  }
  std::array<int, 2> keep{plan.status_fd, plan.resume_fd};
  if (keep[0] > keep[1]) {
    std::swap(keep[0], keep[1]);
  }
  CloseOthers(keep);

  const ChildPlan& child = plan.child;
  if (child.working_directory != nullptr && chdir(child.working_directory) != 0) {
    Fail(plan.status_fd, errno);
  }

  // Report what exec would refuse now, as a suspended start on Windows loads the image first.
  struct stat info;
  if (stat(child.program, &info) != 0) {
    Fail(plan.status_fd, errno);
  }
  if (S_ISDIR(info.st_mode) || access(child.program, X_OK) != 0) {
    Fail(plan.status_fd, EACCES);
  }
  Report(plan.status_fd, 0);
  char command = 0;
  ssize_t n;
  do {
    n = read(plan.resume_fd, &command, 1);
  } while (n < 0 && errno == EINTR);
  if (n != 1) {
    _exit(127);  // the handle was closed without a resume
  }
  close(plan.resume_fd);
  if (command == kResumeTied) {
    setpgid(0, 0);
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
      Fail(plan.status_fd, errno);
    }
    if (getppid() != plan.parent) {
      _exit(127);  // our program already died
    }
  }

  execve(child.program, child.argv, child.envp);
  Fail(plan.status_fd, errno);
}

// Starts a program that runs at once. posix_spawn shares our memory with the child until its
// exec instead of copying the page tables, so neither side pays copy-on-write faults, and it
// needs no helper thread: a start made while another thread loads a library does not wait.
// Its standard output is output_fd when that is set, else the null device like its other two.
// 0, or the errno of the step that failed (the failed child is reaped).
int SpawnRunning(const ChildPlan& plan, int output_fd, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (const int error = posix_spawn_file_actions_init(&actions)) return error;
  if (const int error = posix_spawnattr_init(&attributes)) {
    posix_spawn_file_actions_destroy(&actions);
    return error;
  }
  int error = 0;
  for (int target = 0; target < 3 && error == 0; ++target) {
    error = target == STDOUT_FILENO && output_fd >= 0
                ? posix_spawn_file_actions_adddup2(&actions, output_fd, target)
                : posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_RDWR, 0);
  }
  if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (error == 0 && plan.working_directory != nullptr) {
    error = posix_spawn_file_actions_addchdir_np(&actions, plan.working_directory);
  }
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  if (error == 0) error = posix_spawnattr_setsigmask(&attributes, &none);
  if (error == 0) error = posix_spawnattr_setsigdefault(&attributes, &all);
  if (error == 0) {
    error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  if (error == 0) error = posix_spawn(&pid, plan.program, &actions, &attributes, plan.argv, plan.envp);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

// A close-on-exec pipe whose ends are above 2, so dup2 onto 0-2 in the child never hits them.
bool MakePipe(ScopedFd& read_end, ScopedFd& write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    return false;
  }
  for (int& fd : fds) {
    if (fd < 3) {
      const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
      close(fd);
      fd = moved;
    }
  }
  read_end.Reset(fds[0]);
  write_end.Reset(fds[1]);
  return read_end.valid() && write_end.valid();
}

std::string AbsoluteProgram(const std::string& program) {
  if (program.empty() || program.front() == '/') {
    return program;
  }
  std::vector<char> cwd(PATH_MAX);
  if (getcwd(cwd.data(), cwd.size()) == nullptr) {
    return program;
  }
  return std::string(cwd.data()) + "/" + program;
}

// The caller's environment with the additions applied (a "NAME=value" replaces NAME).
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& additions) {
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> result;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string variable(*entry);
    const bool replaced = std::any_of(additions.begin(), additions.end(), [&](const auto& a) {
      return name_of(a) == name_of(variable);
    });
    if (!replaced) {
      result.push_back(variable);
    }
  }
  result.insert(result.end(), additions.begin(), additions.end());
  return result;
}

using ProcessResult = OsResult<std::unique_ptr<Process>>;

// No pidfd for our own unreaped child cannot happen; kill it rather than lose track of it.
ProcessResult Untracked(pid_t pid, int error) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return ProcessResult::Fail(win::WinErrorFromErrno(error));
}

class LinuxProcessLauncher : public ProcessLauncher {
 public:
  OsResult<std::unique_ptr<Process>> Start(const ProcessStartOptions& options) override {
    return StartWithEnvironment(options, {});
  }
  OsResult<std::unique_ptr<Process>> StartWithEnvironment(
      const ProcessStartOptions& options, const std::vector<std::string>& environment) override;
  OsResult<std::unique_ptr<Process>> Open(uint32_t process_id) override;
  OsResult<std::unique_ptr<Process>> OpenToQuery(uint32_t process_id) override;
  OsResult<std::unique_ptr<Job>> CreateKillOnCloseJob() override;
};

// A start through the launcher; output_fd (running children only) as for SpawnRunning.
ProcessResult StartChild(const ProcessStartOptions& options,
                         const std::vector<std::string>& additions, int output_fd);

ProcessResult LinuxProcessLauncher::StartWithEnvironment(
    const ProcessStartOptions& options, const std::vector<std::string>& additions) {
  return StartChild(options, additions, -1);
}

ProcessResult StartChild(const ProcessStartOptions& options,
                         const std::vector<std::string>& additions, int output_fd) {
  if (options.program.empty()) {
    return ProcessResult::Fail(win::kInvalidParameter);
  }
  // The program is resolved against our folder, not the child's new one, as on Windows.
  const std::string program = AbsoluteProgram(options.program);
  std::vector<std::string> strings;
  strings.push_back(options.program);
  strings.insert(strings.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (std::string& s : strings) {
    argv.push_back(s.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> environment = ChildEnvironment(additions);
  std::vector<char*> envp;
  for (std::string& s : environment) {
    envp.push_back(s.data());
  }
  envp.push_back(nullptr);

  const ChildPlan child{program.c_str(), argv.data(), envp.data(),
                        options.working_directory.empty() ? nullptr
                                                          : options.working_directory.c_str()};
  pid_t pid = -1;
  if (!options.suspended) {
    if (const int error = SpawnRunning(child, output_fd, pid)) {
      return ProcessResult::Fail(win::WinErrorFromErrno(error));
    }
    ScopedFd pidfd(PidfdOpen(pid));
    if (!pidfd.valid()) return Untracked(pid, errno);
    return ProcessResult::Ok(
        std::make_unique<LinuxProcess>(pid, std::move(pidfd), true, ScopedFd(), ScopedFd()));
  }

  // A suspended child is forked by the launcher thread: a tied one dies with the thread that
  // forked it, which lives as long as the program.
  ScopedFd status_read, status_write, resume_read, resume_write;
  if (!MakePipe(status_read, status_write) || !MakePipe(resume_read, resume_write)) {
    return ProcessResult::Fail(win::WinErrorFromErrno(errno));
  }
  const SuspendedPlan plan{child, status_write.get(), resume_read.get(), getpid()};
  int fork_error = 0;
  ScopedFd pidfd;
  LauncherThread::Instance().Run([&] {
    pid = fork();
    if (pid == 0) {
      RunSuspendedChild(plan);
    }
    fork_error = errno;
    if (pid > 0) {
      pidfd.Reset(PidfdOpen(pid));
    }
  });
  if (pid < 0) {
    return ProcessResult::Fail(win::WinErrorFromErrno(fork_error));
  }
  status_write.Reset();
  resume_read.Reset();
  if (!pidfd.valid()) return Untracked(pid, errno);

  const ChildReport report = ReadChildReport(status_read.get());
  if (report.kind != ChildReport::kReady) {
    siginfo_t info{};
    waitid(P_PIDFD, static_cast<id_t>(pidfd.get()), &info, WEXITED);
    return ProcessResult::Fail(report.kind == ChildReport::kFailed
                                   ? win::WinErrorFromErrno(report.error)
                                   : win::kGenFailure);
  }
  return ProcessResult::Ok(std::make_unique<LinuxProcess>(
      pid, std::move(pidfd), true, std::move(status_read), std::move(resume_write)));
}

ProcessResult LinuxProcessLauncher::Open(uint32_t process_id) {
  if (process_id == 0 || process_id > static_cast<uint32_t>(INT_MAX)) {
    return ProcessResult::Fail(win::kInvalidParameter);
  }
  const auto pid = static_cast<pid_t>(process_id);
  ScopedFd pidfd(PidfdOpen(pid));
  if (!pidfd.valid()) {
    // ESRCH: no such process; EINVAL: a thread id, not a process.
    return ProcessResult::Fail(errno == ESRCH || errno == EINVAL ? win::kInvalidParameter
                                                                 : win::WinErrorFromErrno(errno));
  }
  return ProcessResult::Ok(
      std::make_unique<LinuxProcess>(pid, std::move(pidfd), false, ScopedFd(), ScopedFd()));
}

ProcessResult LinuxProcessLauncher::OpenToQuery(uint32_t process_id) {
  ProcessResult opened = Open(process_id);
  if (opened) {
    static_cast<LinuxProcess&>(**opened).LimitTo(LinuxProcess::Rights::kWaitAndQuery);
  }
  return opened;
}

OsResult<std::unique_ptr<Job>> LinuxProcessLauncher::CreateKillOnCloseJob() {
  return OsResult<std::unique_ptr<Job>>::Ok(std::make_unique<LinuxJob>());
}

}  // namespace

ProcessLauncher& SystemProcessLauncher() {
  static LinuxProcessLauncher launcher;
  return launcher;
}

ProcessResult StartWithOutputPipe(const ProcessStartOptions& options, ScopedFd& output) {
  if (options.suspended) return ProcessResult::Fail(win::kInvalidParameter);
  ScopedFd read_end, write_end;
  if (!MakePipe(read_end, write_end)) return ProcessResult::Fail(win::WinErrorFromErrno(errno));
  ProcessResult started = StartChild(options, {}, write_end.get());
  if (started) output = std::move(read_end);
  return started;
}

}  // namespace ferrowyn
