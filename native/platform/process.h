#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "native/platform/os_result.h"
#include "native/platform/waitable.h"

namespace ferrowyn {

class Job;

// Wait without a time limit.
inline constexpr uint32_t kInfiniteWait = 0xFFFFFFFFu;

// What GetExitCodeProcess reports for a process that has not ended.
inline constexpr uint32_t kStillActive = 259;

struct ProcessStartOptions {
  // Path of the executable (absolute, or relative to the caller's current folder; PATH is not
  // searched).
  std::string program;
  // The arguments after the program name. The Win32 backend joins program and arguments with
  // JoinCommandLine.
  std::vector<std::string> arguments;
  // Current folder of the child; empty keeps the caller's.
  std::string working_directory;
  // The child runs no instruction of the program until Resume(), so it can be put in a Job first.
  bool suspended = false;
};

// A handle to one process. While the handle lives, the process id names that process and no
// other (an ended child is kept as a zombie until the handle is gone). Destroying the handle
// never ends the process, except a child that is still suspended, which ends without running.
// Not thread-safe: one thread per handle (use Duplicate for another thread).
class Process {
 public:
  virtual ~Process() = default;

  virtual uint32_t Id() const = 0;

  // A second handle to the same process, for another thread that only waits on it or reads its
  // exit code; it stays valid after this one is gone. It carries the rights of this handle: a
  // duplicate of a wait-only or query-only handle refuses what that handle refuses.
  virtual OsResult<std::unique_ptr<Process>> Duplicate() = 0;

  // A second handle that carries only the right to wait on the process, for a thread that must
  // be able to do nothing else: ExitCode, Terminate, CreationTime and ImagePath through it fail
  // with kAccessDenied. It stays valid after this one is gone.
  virtual OsResult<std::unique_ptr<Process>> DuplicateToWait() = 0;

  // Waits until the process has ended or timeout_ms passed (kInfiniteWait: no limit; 0: poll).
  // Ok when it has ended; kWaitTimeout when it still runs; another number when the wait failed.
  virtual OsStatus Wait(uint32_t timeout_ms) = 0;

  // Waits until one of objects is signalled or the process has ended, whichever comes first,
  // for at most timeout_ms, as WaitForMultipleObjects on the objects and the process handle.
  // The index of the signalled object (the first in the caller's order; an object signalled by
  // the time the end is seen still wins over it); objects.size() when the process ended first;
  // kWaitTimeout; another number when the wait failed.
  virtual OsResult<size_t> WaitAnyOrEnd(const std::vector<Waitable*>& objects,
                                        uint32_t timeout_ms) = 0;

  // The exit code; kStillActive while it runs. A child ended by Terminate reports the code given
  // there; one ended by a signal not sent through this handle reports 128 + the signal number.
  // Processes not started by this program: kNotSupported on Linux.
  virtual OsResult<uint32_t> ExitCode() = 0;

  // Ends the process at once with the given exit code. kAccessDenied when it has already ended.
  virtual OsStatus Terminate(uint32_t exit_code) = 0;

  // Lets a child started suspended run its program. Blocks until the program has been loaded:
  // a program that cannot be run is reported here (the child then ends). kInvalidHandle for a
  // process that is not suspended.
  virtual OsStatus Resume() = 0;

  // The creation time, a 64-bit number that stays the same for the life of the process and
  // orders processes by start. Two processes started at least 10 ms apart differ. Linux: the
  // start time since boot in 100-nanosecond units (Windows: the FILETIME). Comparable only with
  // values read on the same machine since the same boot.
  virtual OsResult<uint64_t> CreationTime() = 0;

  // Full path of the process's executable. Fails once the process has ended.
  virtual OsResult<std::string> ImagePath() = 0;
};

// Starts and opens processes, and creates jobs. Thread-safe.
class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;

  // Starts a child with the caller's environment, no window, stdin/stdout/stderr on the null
  // device and no other inherited handle. A program that does not exist fails here with
  // kFileNotFound (a folder or a file without execute right: kAccessDenied), even when suspended.
  virtual OsResult<std::unique_ptr<Process>> Start(const ProcessStartOptions& options) = 0;

  // Start with "NAME=value" entries set in the child's environment on top of the caller's (an
  // entry replaces a variable of the same name). Launchers that cannot: kNotSupported.
  virtual OsResult<std::unique_ptr<Process>> StartWithEnvironment(
      const ProcessStartOptions& options, const std::vector<std::string>& environment) {
    return environment.empty() ? Start(options)
                               : OsResult<std::unique_ptr<Process>>::Fail(win::kNotSupported);
  }

  // Opens a running (or ended but not yet reaped) process by id for waiting, terminating and
  // querying. kInvalidParameter when no process has that id.
  virtual OsResult<std::unique_ptr<Process>> Open(uint32_t process_id) = 0;

  // Open for waiting and querying only, without the right to end the process: Terminate through
  // the handle fails with kAccessDenied. Launchers that cannot: kNotSupported.
  virtual OsResult<std::unique_ptr<Process>> OpenToQuery(uint32_t /*process_id*/) {
    return OsResult<std::unique_ptr<Process>>::Fail(win::kNotSupported);
  }

  // A job that ends every process in it when the Job object is destroyed, and when this program
  // ends in any way (crash and kill included).
  virtual OsResult<std::unique_ptr<Job>> CreateKillOnCloseJob() = 0;
};

// The real launcher (one shared instance). On Linux every child is forked by one long-lived
// thread, so that the tie between a job's child and this program does not end with the thread
// that asked for the start.
ProcessLauncher& SystemProcessLauncher();

}  // namespace ferrowyn
