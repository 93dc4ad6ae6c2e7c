/*
 * Keeps each service as a folder under one root directory and runs it as an ordinary process, with
 * files holding the shared state. Creating, reconfiguring, starting and deleting hold an exclusive
 * file lock on the root; queries and controls do not take it. Create, start, control and delete
 * first ask CurrentStatus, which checks the stored status against the live process and completes
 * postponed deletions. Start writes the first status itself, and a running service is then reached
 * through its control socket.
 */
#include "native/platform/linux/service_registry_linux.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "native/platform/linux/durable_file_linux.h"
#include "native/platform/linux/scoped_fd.h"
#include "native/platform/linux/service_registry_files_linux.h"
#include "native/platform/linux/unix_socket_linux.h"
#include "native/platform/process_env.h"

namespace ferrowyn {
namespace {

// How long a service's handler may take to answer a control (the manager's own limit).
constexpr uint32_t kControlTimeoutMs = 30000;

// Serialises the changes of the registry (create, start, delete) between processes.
class RegistryLock {
 public:
  // The flock belongs to this particular open of the file, so a second RegistryLock taken on the
  // same thread would wait for the first forever. A method that holds one must call only helpers
  // that take none, such as CurrentStatus and QueryConfig. The constructor cannot return an error,
  // so callers check status() before they change anything.
  explicit RegistryLock(const std::string& root) {
    if (SharedDurableFile().CreateDirectories(root)) {
      // StartService spawns a process while it holds the lock. Without O_CLOEXEC the service would
      // inherit the descriptor and keep the registry locked for as long as it ran.
      fd_.Reset(open((root + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    }
    if (!fd_.valid()) {
      error_ = win::WinErrorFromErrno(errno);
      return;
    }
    while (flock(fd_.get(), LOCK_EX) != 0) {
      if (errno != EINTR) {
        error_ = win::WinErrorFromErrno(errno);
        return;
      }
    }
  }
  OsStatus status() const { return error_ == 0 ? OsStatus::Ok() : OsStatus::Fail(error_); }

 private:
  ScopedFd fd_;
  uint32_t error_ = 0;
};

// Zero means that no accept bit is needed, so ControlService sends kInterrogate whatever the
// service has said it accepts.
uint32_t AcceptBitFor(ServiceControl control) {
  switch (control) {
    case ServiceControl::kStop:
      return kAcceptStop;
    case ServiceControl::kShutdown:
      return kAcceptShutdown;
    case ServiceControl::kPowerEvent:
      return kAcceptPowerEvent;
    case ServiceControl::kInterrogate:
      return 0;
  }
  return 0;
}

}  // namespace

ServiceRegistry::ServiceRegistry(std::string root, ProcessLauncher& launcher)
    : root_(std::move(root)), launcher_(launcher) {}

// The kernel reuses process ids, so the id alone proves nothing. If a status names process 500 and
// an unrelated program later gets that id, the creation times differ and the service counts as
// gone.
bool ServiceRegistry::ProcessAlive(uint32_t pid, uint64_t creation_time) {
  if (pid == 0) {
    return false;
  }
  auto process = launcher_.Open(pid);
  // Wait(0) only polls: success means the process has already ended, even if its id can still be
  // opened.
  if (!process || (*process)->Wait(0).ok()) {
    return false;
  }
  auto created = (*process)->CreationTime();
  return created.ok() && *created == creation_time;
}

OsResult<ServiceStatus> ServiceRegistry::CurrentStatus(const std::string& name,
                                                       uint32_t* controls_accepted) {
  using Result = OsResult<ServiceStatus>;
  if (!scm::IsValidServiceName(name)) {
    return Result::Fail(win::kServiceDoesNotExist);
  }
  // The config is read only to prove that the service exists; its contents are not used here.
  if (auto config = scm::ReadConfig(root_, name); !config) {
    return Result::Fail(config.error());
  }
  auto stored = scm::ReadStatus(root_, name);
  if (!stored) {
    return Result::Fail(stored.error());
  }
  ServiceStatus status;
  uint32_t accepted = 0;
  if (stored->has_value()) {
    const scm::StoredStatus& s = **stored;
    status.win32_exit_code = s.report.win32_exit_code;
    // The stored state, process id and accepted controls are passed on only while the process
    // lives. For example, a stored running state with exit code kSuccess and a dead process gives
    // a stopped service with kProcessAborted, while a stored failure code is kept as it is.
    if (s.report.state != ServiceState::kStopped) {
      if (ProcessAlive(s.process_id, s.creation_time)) {
        status.state = s.report.state;
        status.process_id = s.process_id;
        accepted = s.report.controls_accepted;
      } else if (status.win32_exit_code == win::kSuccess) {
        // The process ended without saying it stopped.
        status.win32_exit_code = win::kProcessAborted;
      }
    }
  }
  // A marked service stays visible until its process is gone. The first call after that removes
  // the folder, so even a plain query can complete a deletion.
  if (status.state == ServiceState::kStopped &&
      SharedDurableFile().Exists(scm::DeleteMarkerPath(root_, name))) {
    scm::RemoveServiceFolder(root_, name);
    return Result::Fail(win::kServiceDoesNotExist);
  }
  if (controls_accepted != nullptr) {
    *controls_accepted = accepted;
  }
  return Result::Ok(status);
}

OsResult<ServiceStatus> ServiceRegistry::QueryStatus(const std::string& name) {
  return CurrentStatus(name, nullptr);
}

OsStatus ServiceRegistry::CreateService(const std::string& name, const ServiceConfig& config) {
  if (!scm::IsValidServiceName(name)) {
    return OsStatus::Fail(win::kInvalidParameter);
  }
  RegistryLock lock(root_);
  if (!lock.status()) {
    return lock.status();
  }
  // This call also purges a marked service that has since stopped, so its name can be reused at
  // once. If it still succeeds and the marker exists, the old process is still running.
  auto existing = CurrentStatus(name, nullptr);
  if (existing.ok()) {
    return OsStatus::Fail(SharedDurableFile().Exists(scm::DeleteMarkerPath(root_, name))
                              ? win::kServiceMarkedForDelete
                              : win::kServiceExists);
  }
  if (existing.error() != win::kServiceDoesNotExist) {
    return OsStatus::Fail(existing.error());
  }
  const std::string folder = scm::ServiceFolder(root_, name);
  // A folder that already exists is accepted, because CurrentStatus has just reported that it
  // holds no service.
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    return OsStatus::Fail(win::WinErrorFromErrno(errno));
  }
  return scm::WriteConfig(root_, name, config);
}

OsResult<ServiceConfig> ServiceRegistry::QueryConfig(const std::string& name) {
  if (!scm::IsValidServiceName(name)) {
    return OsResult<ServiceConfig>::Fail(win::kServiceDoesNotExist);
  }
  return scm::ReadConfig(root_, name);
}

OsStatus ServiceRegistry::ChangeConfig(const std::string& name, ServiceStartType start_type,
                                       const std::string& binary_path) {
  RegistryLock lock(root_);
  if (!lock.status()) {
    return lock.status();
  }
  auto config = QueryConfig(name);
  if (!config) {
    return OsStatus::Fail(config.error());
  }
  // The stored config is read, altered and written back under the lock, so the fields not named
  // here survive and two concurrent changes cannot undo each other.
  ServiceConfig changed = std::move(config).value();
  changed.start_type = start_type;
  changed.binary_path = binary_path;
  return scm::WriteConfig(root_, name, changed);
}

OsStatus ServiceRegistry::SetDescription(const std::string& name,
                                         const std::string& description) {
  RegistryLock lock(root_);
  if (!lock.status()) {
    return lock.status();
  }
  auto config = QueryConfig(name);
  if (!config) {
    return OsStatus::Fail(config.error());
  }
  ServiceConfig changed = std::move(config).value();
  changed.description = description;
  return scm::WriteConfig(root_, name, changed);
}

OsStatus ServiceRegistry::StartService(const std::string& name) {
  RegistryLock lock(root_);
  if (!lock.status()) {
    return lock.status();
  }
  auto status = CurrentStatus(name, nullptr);
  if (!status) {
    return OsStatus::Fail(status.error());
  }
  // CurrentStatus has already purged marked services that stopped, so a marker found here belongs
  // to one that is still alive. Testing it before the state gives the caller the more specific
  // error.
  if (SharedDurableFile().Exists(scm::DeleteMarkerPath(root_, name))) {
    return OsStatus::Fail(win::kServiceMarkedForDelete);
  }
  if (status->state != ServiceState::kStopped) {
    return OsStatus::Fail(win::kServiceAlreadyRunning);
  }
  auto config = scm::ReadConfig(root_, name);
  if (!config) {
    return OsStatus::Fail(config.error());
  }
  std::vector<std::string> command = SplitCommandLine(config->binary_path);
  if (command.empty()) {
    return OsStatus::Fail(win::kFileNotFound);
  }
  ProcessStartOptions options;
  // The first word is the program and the rest are its arguments: "/opt/svc --run a" starts
  // /opt/svc with "--run" and "a".
  options.program = command.front();
  options.arguments.assign(command.begin() + 1, command.end());
  // Not = "/": GCC 12 at -O3 warns falsely (-Wrestrict) on that assignment.
  options.working_directory = std::string(1, '/');
  // Held until the start-pending status names it, so the service's own reports come later.
  options.suspended = true;
  // The child gets this registry's root as well as its name, so that it works on the same files
  // even when the root is not the default.
  auto process = launcher_.StartWithEnvironment(
      options, {std::string(scm::kServiceVariable) + "=" + name,
                std::string(scm::kRootVariable) + "=" + root_});
  if (!process) {
    return OsStatus::Fail(process.error());
  }
  auto created = (*process)->CreationTime();
  scm::StoredStatus pending;
  pending.report.state = ServiceState::kStartPending;
  pending.process_id = (*process)->Id();
  // ProcessAlive compares this time, so without it the new service would read as dead. A failure
  // to get it therefore counts as a failed write below, and the zero is never stored.
  pending.creation_time = created.ok() ? *created : 0;
  OsStatus written = created.ok() ? scm::WriteStatus(root_, name, pending)
                                  : OsStatus::Fail(created.error());
  // The child is still suspended and has run none of the service's code, so ending it here leaves
  // no service running that the registry does not know of.
  if (!written) {
    (*process)->Terminate(written.error());
    return written;
  }
  return (*process)->Resume();
}

OsStatus ServiceRegistry::ControlService(const std::string& name, ServiceControl control,
                                         uint32_t event_type) {
  uint32_t accepted = 0;
  auto status = CurrentStatus(name, &accepted);
  if (!status) {
    return OsStatus::Fail(status.error());
  }
  if (status->state == ServiceState::kStopped) {
    return OsStatus::Fail(win::kServiceNotActive);
  }
  const uint32_t needed = AcceptBitFor(control);
  if (needed != 0 && (accepted & needed) == 0) {
    return OsStatus::Fail(win::kServiceCannotAcceptCtrl);
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = scm::ControlSocketPath(root_, name);
  // The terminating null must fit too: with the 108 bytes Linux gives sun_path, a path of 107
  // bytes passes and one of 108 is refused.
  if (path.size() >= sizeof address.sun_path) {
    return OsStatus::Fail(win::kInsufficientBuffer);
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // SendExactly and ReceiveExactly rely on a non-blocking socket; on a blocking one their timeouts
  // would have no effect.
  ScopedFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) {
    return OsStatus::Fail(win::WinErrorFromErrno(errno));
  }
  if (connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // The process can end between the status check and this call. A missing socket file or one
    // without a listener then means that the service is not active.
    if (errno == ENOENT || errno == ECONNREFUSED) {
      return OsStatus::Fail(win::kServiceNotActive);
    }
    return OsStatus::Fail(win::WinErrorFromErrno(errno));
  }
  // The exchange is two 32-bit words out and one back, in the machine's own byte order. Each
  // direction has its own time limit, so a call can take up to 30 + 30 seconds.
  const uint32_t request[2] = {static_cast<uint32_t>(control), event_type};
  uint32_t answer = 0;
  OsStatus sent = SendExactly(fd.get(), request, sizeof request, kControlTimeoutMs);
  if (sent) {
    sent = ReceiveExactly(fd.get(), &answer, sizeof answer, kControlTimeoutMs);
  }
  if (!sent) {
    return OsStatus::Fail(sent.error() == win::kTimeout ? win::kServiceRequestTimeout
                                                        : win::kServiceNotActive);
  }
  return answer == win::kSuccess ? OsStatus::Ok() : OsStatus::Fail(answer);
}

OsStatus ServiceRegistry::DeleteService(const std::string& name) {
  RegistryLock lock(root_);
  if (!lock.status()) {
    return lock.status();
  }
  auto status = CurrentStatus(name, nullptr);
  if (!status) {
    return OsStatus::Fail(status.error());
  }
  const std::string marker = scm::DeleteMarkerPath(root_, name);
  if (SharedDurableFile().Exists(marker)) {
    return OsStatus::Fail(win::kServiceMarkedForDelete);
  }
  // A running service is only marked, not stopped. Its folder still holds the status and control
  // socket in use, so removal waits until CurrentStatus finds the process gone.
  if (status->state != ServiceState::kStopped) {
    return SharedDurableFile().Write(marker, "");
  }
  return scm::RemoveServiceFolder(root_, name);
}

ServiceManager& SystemServiceManager() {
  // The environment is read once, on the first call; later changes to the variable have no effect.
  // A relative root is ignored in favour of the default, since services start in "/" and would
  // resolve it differently.
  static ServiceRegistry registry = [] {
    const char* root = std::getenv(scm::kRootVariable);
    return ServiceRegistry(root != nullptr && root[0] == '/' ? root : scm::kDefaultRoot,
                           SystemProcessLauncher());
  }();
  return registry;
}

OsStatus ServiceRegistry::CheckInstallAccess(const std::string& name) {
  // Creating a service writes the registry's folder (made by the first change when missing);
  // changing or deleting one writes the service's own.
  if (access(root_.c_str(), W_OK | X_OK) != 0 && errno != ENOENT) {
    return OsStatus::Fail(win::WinErrorFromErrno(errno));
  }
  // A service that does not exist comes back as this call's error, which lets the caller tell it
  // from a lack of write access.
  auto status = CurrentStatus(name, nullptr);
  if (!status) {
    return OsStatus::Fail(status.error());
  }
  if (access(scm::ServiceFolder(root_, name).c_str(), W_OK | X_OK) != 0) {
    return OsStatus::Fail(win::WinErrorFromErrno(errno));
  }
  return OsStatus::Ok();
}

}  // namespace ferrowyn
