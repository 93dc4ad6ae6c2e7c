/*
 * Starts and opens processes, and makes jobs that end their processes when closed. A start joins
 * program and arguments into one command line, optionally builds an environment block, and limits
 * what the child inherits to a handle on the null device. The structures passed to CreateProcessW
 * point at one another, so they all live in the starting function until the call is over. Opened
 * and started processes come back as the same type, which is also the only one a job accepts.
 */
#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "native/platform/job.h"
#include "native/platform/process.h"
#include "native/platform/process_env.h"
#include "native/platform/win32/process_win32.h"
#include "native/platform/win32/scoped_handle_win32.h"
#include "native/platform/win32/wide_string_win32.h"

namespace ferrowyn {
namespace {

// Environment names compare without case on Windows.
struct NameLess {
  // Ignoring case makes "Path" and "PATH" one key, and the ordinal order is also the sorted order
  // in which Windows expects the names of an environment block.
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
  }
};

// The caller's environment with the entries laid over it, as a block CreateProcessW takes.
std::wstring EnvironmentBlock(const std::vector<std::string>& entries) {
  std::map<std::wstring, std::wstring, NameLess> variables;
  if (LPWCH current = GetEnvironmentStringsW()) {
    // The block is a run of null-terminated strings closed by an empty one.
    for (const wchar_t* entry = current; *entry != L'\0'; entry += wcslen(entry) + 1) {
      const std::wstring text(entry);
      // Entries such as "=C:=C:\\folder" keep the drives' folders; their name starts at 1.
      const size_t equals = text.find(L'=', 1);
      // Searching from 1 splits "=C:=C:\\folder" into the name "=C:" and the folder; from 0 the
      // name would be empty.
      if (equals != std::wstring::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    FreeEnvironmentStringsW(current);
  }
  for (const std::string& entry : entries) {
    const std::wstring text = Widen(entry);
    const size_t equals = text.find(L'=', 1);
    // An entry without an equals sign is skipped. "NAME=" sets an empty value; it does not remove
    // the variable.
    if (equals != std::wstring::npos) {
      // Assigning to an existing key would keep its old spelling. Erasing first makes the entry's
      // own spelling win, so "PATH=x" over "Path" yields "PATH".
      variables.erase(text.substr(0, equals));
      variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
  }
  std::wstring block;
  for (const auto& [name, value] : variables) block += name + L"=" + value + L'\0';
  // The extra null ends the block: A=1 and B=2 become "A=1", null, "B=2", null, null.
  block += L'\0';
  return block;
}

// Deletes a thread attribute list at the end of the start.
class AttributeList {
 public:
  explicit AttributeList(DWORD count) {
    SIZE_T size = 0;
    // This call is expected to fail; it only reports how many bytes the list needs.
    InitializeProcThreadAttributeList(nullptr, count, 0, &size);
    storage_.resize(size);
    // The list lives inside storage_, so that vector must not be resized or replaced from here on.
    // Copying is deleted because a copy would point into the other object's bytes and delete the
    // same list twice.
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    // A null list_ tells the caller that set-up failed and keeps the destructor from deleting a
    // list that was never initialised.
    if (!InitializeProcThreadAttributeList(list_, count, 0, &size)) list_ = nullptr;
  }
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;
  ~AttributeList() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

class Win32Job final : public Job {
 public:
  explicit Win32Job(ScopedHandle job) : job_(std::move(job)) {}
  // Closing the last handle of a kill-on-close job ends every process in it.
  ~Win32Job() override = default;

  OsStatus Assign(Process& process) override {
    // A job needs the native handle, which the Process interface is not relied on to give; any
    // other implementation is refused as an invalid handle.
    auto* own = dynamic_cast<Win32Process*>(&process);
    if (own == nullptr) return OsStatus::Fail(win::kInvalidHandle);
    if (!AssignProcessToJobObject(job_.get(), own->handle())) {
      return OsStatus::Fail(GetLastError());
    }
    return OsStatus::Ok();
  }

 private:
  ScopedHandle job_;
};

class Win32ProcessLauncher final : public ProcessLauncher {
 public:
  OsResult<std::unique_ptr<Process>> Start(const ProcessStartOptions& options) override {
    return StartProcess(options, nullptr);
  }

  OsResult<std::unique_ptr<Process>> StartWithEnvironment(
      const ProcessStartOptions& options, const std::vector<std::string>& environment) override {
    // No entries means a null block, with which the child gets the caller's environment unchanged.
    if (environment.empty()) return StartProcess(options, nullptr);
    // The block has to outlive CreateProcessW, so it is a local here and only its address is
    // passed on.
    std::wstring block = EnvironmentBlock(environment);
    return StartProcess(options, &block);
  }

  OsResult<std::unique_ptr<Process>> Open(uint32_t process_id) override {
    using Result = OsResult<std::unique_ptr<Process>>;
    // Terminate and wait where allowed; waiting and reading alone otherwise.
    HANDLE handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE,
                                FALSE, process_id);
    // Only a refusal is worth a second try with fewer rights; an id that doesn't exist would fail
    // again. A handle from the second try cannot be used to terminate the process.
    if (handle == nullptr && GetLastError() == ERROR_ACCESS_DENIED) {
      handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    }
    if (handle == nullptr) return Result::Fail(GetLastError());
    return Result::Ok(
        std::make_unique<Win32Process>(ScopedHandle(handle), process_id, ScopedHandle()));
  }

  // Never asks for the right to terminate, even where Open would get it.
  OsResult<std::unique_ptr<Process>> OpenToQuery(uint32_t process_id) override {
    using Result = OsResult<std::unique_ptr<Process>>;
    HANDLE handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (handle == nullptr) return Result::Fail(GetLastError());
    return Result::Ok(
        std::make_unique<Win32Process>(ScopedHandle(handle), process_id, ScopedHandle()));
  }

  OsResult<std::unique_ptr<Job>> CreateKillOnCloseJob() override {
    using Result = OsResult<std::unique_ptr<Job>>;
    ScopedHandle job(CreateJobObjectW(nullptr, nullptr));
    if (!job) return Result::Fail(GetLastError());
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // This flag is accepted only through the extended limit structure, not the basic one. It is
    // set before the job is handed out, so no process can be assigned to a job that lacks it.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits)) {
      return Result::Fail(GetLastError());
    }
    return Result::Ok(std::make_unique<Win32Job>(std::move(job)));
  }

 private:
  static OsResult<std::unique_ptr<Process>> StartProcess(const ProcessStartOptions& options,
                                                         std::wstring* environment) {
    using Result = OsResult<std::unique_ptr<Process>>;
    const std::wstring program = Widen(options.program);
    // The program goes in front as the first argument, since a Windows command line starts with
    // the program name and readers skip it.
    std::vector<std::string> line_arguments{options.program};
    line_arguments.insert(line_arguments.end(), options.arguments.begin(),
                          options.arguments.end());
    // Not const, because CreateProcessW may write into the command-line buffer.
    std::wstring command_line = Widen(JoinCommandLine(line_arguments));
    const std::wstring folder = Widen(options.working_directory);

    // The standard handles on the null device are the only handles the child inherits.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    ScopedHandle null_device(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                         OPEN_EXISTING, 0, nullptr));
    if (!null_device) return Result::Fail(GetLastError());
    // The attribute list stores a pointer to this array, not a copy, so the array is declared
    // first and outlives it.
    HANDLE inherited[] = {null_device.get()};
    AttributeList attributes(1);
    if (attributes.get() == nullptr ||
        !UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   inherited, sizeof inherited, nullptr, nullptr)) {
      return Result::Fail(GetLastError());
    }
    STARTUPINFOEXW startup{};
    // The size must be that of the extended structure; together with EXTENDED_STARTUPINFO_PRESENT
    // it makes Windows read the attribute list.
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null_device.get();
    startup.StartupInfo.hStdOutput = null_device.get();
    startup.StartupInfo.hStdError = null_device.get();
    startup.lpAttributeList = attributes.get();

    // CREATE_UNICODE_ENVIRONMENT is needed because the block is made of wide characters; without
    // it Windows would read it as ANSI text.
    DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
    // A suspended child runs none of its code until resumed, which leaves the caller time to
    // assign it to a job first.
    if (options.suspended) flags |= CREATE_SUSPENDED;
    PROCESS_INFORMATION started{};
    // Inheritance must be TRUE for the null device to reach the child at all; the handle list then
    // keeps out the caller's other inheritable handles. An empty folder is passed as null, so the
    // child starts in the caller's current directory.
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                        environment != nullptr ? environment->data() : nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo,
                        &started)) {
      return Result::Fail(GetLastError());
    }
    ScopedHandle thread(started.hThread);
    // The main thread's handle is kept only for a suspended start, where it is needed to resume
    // the child.
    if (!options.suspended) thread.Reset();
    return Result::Ok(std::make_unique<Win32Process>(ScopedHandle(started.hProcess),
                                                     started.dwProcessId, std::move(thread)));
  }
};

}  // namespace

ProcessLauncher& SystemProcessLauncher() {
  static Win32ProcessLauncher launcher;
  return launcher;
}

}  // namespace ferrowyn
