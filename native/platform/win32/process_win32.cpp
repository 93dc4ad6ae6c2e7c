/*
 * Drives a Windows process through its handle: waits for it, alone or beside other objects, ends
 * it, resumes it and reads its exit code, creation time and image path. The suspended thread
 * handle doubles as state: while it is held the child has not been let run, and a successful
 * Resume or Terminate drops it. Copies from Duplicate and DuplicateToWait never carry that thread,
 * so Resume fails on them and destroying them leaves the process alone.
 */
#include "native/platform/win32/process_win32.h"

#include <string>
#include <utility>

#include "native/platform/win32/wide_string_win32.h"

namespace ferrowyn {

Win32Process::Win32Process(ScopedHandle process, uint32_t id, ScopedHandle suspended_thread)
    : process_(std::move(process)), id_(id), suspended_thread_(std::move(suspended_thread)) {}

Win32Process::~Win32Process() {
  if (suspended_thread_) {
    TerminateProcess(process_.get(), win::kProcessAborted);
    // TerminateProcess only begins the ending, so the destructor blocks here until the process is
    // really gone.
    WaitForSingleObject(process_.get(), INFINITE);
  }
}

namespace {

// A copy of `process` within this program that carries `access` (every right the original has
// when `same_access`).
OsResult<std::unique_ptr<Process>> CopyHandle(HANDLE process, uint32_t id, DWORD access,
                                              bool same_access) {
  using Result = OsResult<std::unique_ptr<Process>>;
  HANDLE copy = nullptr;
  // The copy is not inheritable by child processes. With DUPLICATE_SAME_ACCESS Windows ignores
  // `access`, which is why Duplicate can pass 0.
  if (!DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &copy, access, FALSE,
                       same_access ? DUPLICATE_SAME_ACCESS : 0)) {
    return Result::Fail(GetLastError());
  }
  return Result::Ok(std::make_unique<Win32Process>(ScopedHandle(copy), id, ScopedHandle()));
}

}  // namespace

OsResult<std::unique_ptr<Process>> Win32Process::Duplicate() {
  return CopyHandle(process_.get(), id_, 0, true);
}

OsResult<std::unique_ptr<Process>> Win32Process::DuplicateToWait() {
  // SYNCHRONIZE is enough for Wait and WaitAnyOrEnd; on such a copy the queries and Terminate of a
  // running process fail for lack of rights.
  return CopyHandle(process_.get(), id_, SYNCHRONIZE, false);
}

OsStatus Win32Process::Wait(uint32_t timeout_ms) {
  switch (
      WaitForSingleObject(process_.get(), timeout_ms == kInfiniteWait ? INFINITE : timeout_ms)) {
    case WAIT_OBJECT_0:
      return OsStatus::Ok();
    case WAIT_TIMEOUT:
      return OsStatus::Fail(win::kWaitTimeout);
    default:
      return OsStatus::Fail(GetLastError());
  }
}

// The result is an index into `objects`, or objects.size() when the process itself ended: with
// three objects, 0 to 2 name an object and 3 means the end.
OsResult<size_t> Win32Process::WaitAnyOrEnd(const std::vector<Waitable*>& objects,
                                            uint32_t timeout_ms) {
  using Result = OsResult<size_t>;
  // Windows waits for at most 64 handles at once and the process takes one, so 63 objects is the
  // limit.
  if (objects.size() >= MAXIMUM_WAIT_OBJECTS) return Result::Fail(win::kInvalidParameter);
  std::vector<HANDLE> handles;
  for (Waitable* object : objects) {
    if (object == nullptr) return Result::Fail(win::kInvalidParameter);
    handles.push_back(reinterpret_cast<HANDLE>(object->WaitHandle()));
  }
  // The process last: the lowest signalled index wins, so the objects go before the end.
  handles.push_back(process_.get());
  const DWORD count = static_cast<DWORD>(handles.size());
  const DWORD result = WaitForMultipleObjects(count, handles.data(), FALSE,
                                              timeout_ms == kInfiniteWait ? INFINITE : timeout_ms);
  if (result < WAIT_OBJECT_0 + count) return Result::Ok(result - WAIT_OBJECT_0);
  // An abandoned mutex, whose owner thread ended without releasing it, also satisfies the wait and
  // now belongs to this thread. It maps to the same index: WAIT_ABANDONED_0 + 1 gives 1.
  if (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + count) {
    return Result::Ok(result - WAIT_ABANDONED_0);
  }
  if (result == WAIT_TIMEOUT) return Result::Fail(win::kWaitTimeout);
  return Result::Fail(GetLastError());
}

// A process still running succeeds here too, with STILL_ACTIVE (259), so wait for the end before
// relying on the code.
OsResult<uint32_t> Win32Process::ExitCode() {
  DWORD code = 0;
  if (!GetExitCodeProcess(process_.get(), &code)) return OsResult<uint32_t>::Fail(GetLastError());
  return OsResult<uint32_t>::Ok(code);
}

OsStatus Win32Process::Terminate(uint32_t exit_code) {
  // An ended process keeps its first exit code; ending it again is refused.
  if (WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0) {
    return OsStatus::Fail(win::kAccessDenied);
  }
  if (!TerminateProcess(process_.get(), exit_code)) return OsStatus::Fail(GetLastError());
  // Ok means the ending has begun; use Wait to learn when it is done. Dropping the thread keeps
  // the destructor from ending the process a second time.
  suspended_thread_.Reset();
  return OsStatus::Ok();
}

OsStatus Win32Process::Resume() {
  if (!suspended_thread_) return OsStatus::Fail(win::kInvalidHandle);
  // ResumeThread returns the earlier suspend count, and -1 is its failure. The thread is then
  // kept, so Resume can be tried again and the destructor still ends the child.
  if (ResumeThread(suspended_thread_.get()) == static_cast<DWORD>(-1)) {
    return OsStatus::Fail(GetLastError());
  }
  suspended_thread_.Reset();
  return OsStatus::Ok();
}

OsResult<uint64_t> Win32Process::CreationTime() {
  FILETIME created{}, ended{}, kernel{}, user{};
  if (!GetProcessTimes(process_.get(), &created, &ended, &kernel, &user)) {
    return OsResult<uint64_t>::Fail(GetLastError());
  }
  // Joins the two halves into one count of 100-nanosecond steps since 1601: high 1 and low 5 give
  // 4294967301.
  return OsResult<uint64_t>::Ok((static_cast<uint64_t>(created.dwHighDateTime) << 32) |
                                created.dwLowDateTime);
}

OsResult<std::string> Win32Process::ImagePath() {
  // The Win32 form of the path, with room for the longest path the system allows.
  std::wstring buffer(32768, L'\0');
  // Goes in as the room in characters and comes back as the path's length without the NUL, which
  // the resize below relies on.
  DWORD size = static_cast<DWORD>(buffer.size());
  if (!QueryFullProcessImageNameW(process_.get(), 0, buffer.data(), &size) || size == 0) {
    return OsResult<std::string>::Fail(GetLastError());
  }
  // Windows still names the image of an ended process whose handle is open; it names nothing
  // that runs any more.
  if (WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0) {
    return OsResult<std::string>::Fail(win::kInvalidParameter);
  }
  buffer.resize(size);
  return OsResult<std::string>::Ok(Narrow(buffer));
}

}  // namespace ferrowyn
