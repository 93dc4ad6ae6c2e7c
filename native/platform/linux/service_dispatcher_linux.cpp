/*
 * Runs a service inside its own process and stands in for the Windows service dispatcher.
 * RunServiceDispatcher opens the control socket, starts the service main on a second thread and
 * answers controls on the calling thread until that main returns. Both threads share one
 * RegistryServiceHost, whose mutex guards the handler, the status writes and the removal of the
 * socket. Status goes out through the registry files, while controls come in over the socket.
 */
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "native/platform/linux/durable_file_linux.h"
#include "native/platform/linux/scoped_fd.h"
#include "native/platform/linux/service_registry_files_linux.h"
#include "native/platform/linux/unix_socket_linux.h"
#include "native/platform/process.h"
#include "native/platform/service_host.h"

namespace ferrowyn {
namespace {

// How long a sender may take to hand over its control.
constexpr uint32_t kControlReadTimeoutMs = 1000;

// The service main calls RegisterControlHandler and ReportStatus, while the dispatcher loop calls
// Dispatch. The pid and creation time stored with each status together identify this process.
class RegistryServiceHost : public ServiceHost {
 public:
  RegistryServiceHost(std::string root, std::string name, uint64_t creation_time)
      : root_(std::move(root)),
        name_(std::move(name)),
        socket_path_(scm::ControlSocketPath(root_, name_)),
        creation_time_(creation_time) {}

  OsStatus RegisterControlHandler(ServiceControlHandler handler) override {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
    return OsStatus::Ok();
  }

  OsStatus ReportStatus(const ServiceStatusReport& report) override {
    std::lock_guard lock(mutex_);
    if (report.state == ServiceState::kStopped) {
      // Once stopped is read, the service may be started again while this process still ends:
      // the socket goes first, so this process never removes its successor's.
      RemoveControlSocket();
    }
    scm::StoredStatus status;
    status.report = report;
    status.process_id = static_cast<uint32_t>(getpid());
    status.creation_time = creation_time_;
    OsStatus written = scm::WriteStatus(root_, name_, status);
    // A service marked for delete while running is removed here, once its stopped status has been
    // written. The result of the removal is not passed on; the caller gets that of the write.
    if (written && report.state == ServiceState::kStopped &&
        SharedDurableFile().Exists(scm::DeleteMarkerPath(root_, name_))) {
      scm::RemoveServiceFolder(root_, name_);
    }
    return written;
  }

  uint32_t Dispatch(uint32_t control, uint32_t event_type) {
    ServiceControlHandler handler;
    {
      std::lock_guard lock(mutex_);
      // The handler is copied and called without the lock, because it may call ReportStatus, which
      // takes the same non-recursive mutex and would deadlock.
      handler = handler_;
    }
    return handler ? handler(control, event_type) : win::kServiceCannotAcceptCtrl;
  }

  // For a service main that returned without reporting stopped.
  void Finish() {
    std::lock_guard lock(mutex_);
    RemoveControlSocket();
  }

 private:
  void RemoveControlSocket() {
    // The flag limits this process to one unlink, so Finish after a stopped report can't remove
    // the socket of a newly started instance.
    if (!socket_removed_) {
      unlink(socket_path_.c_str());
      socket_removed_ = true;
    }
  }

  const std::string root_;
  const std::string name_;
  const std::string socket_path_;
  const uint64_t creation_time_;
  std::mutex mutex_;
  ServiceControlHandler handler_;
  bool socket_removed_ = false;
};

// The control socket at `path`, reachable only by its owner (root, or our own user).
OsResult<ScopedFd> ListenForControls(const std::string& path) {
  using Result = OsResult<ScopedFd>;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave room for its terminating zero: sun_path has 108 bytes on Linux, so 107
  // characters are the longest that fit.
  if (path.size() >= sizeof address.sun_path) {
    return Result::Fail(win::kInsufficientBuffer);
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ScopedFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) {
    return Result::Fail(win::WinErrorFromErrno(errno));
  }
  unlink(path.c_str());  // a socket left by an earlier run of this service
  // No client can connect before listen, so the mode is already 0600 when the first one gets in.
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      chmod(path.c_str(), 0600) != 0 || listen(fd.get(), 8) != 0) {
    // Saved first because unlink may change errno.
    const int err = errno;
    unlink(path.c_str());
    return Result::Fail(win::WinErrorFromErrno(err));
  }
  return Result::Ok(std::move(fd));
}

// One control from one sender: read it, let the handler answer, pass the answer back.
void ServeControl(int listener, RegistryServiceHost& host) {
  // The listener doesn't block, so if the client has gone since poll, this fails at once and the
  // loop carries on.
  ScopedFd client(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (!client.valid()) {
    return;
  }
  uint32_t answer = win::kAccessDenied;
  ucred peer{};
  socklen_t length = sizeof peer;
  const bool trusted = getsockopt(client.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
                       (peer.uid == 0 || peer.uid == geteuid());
  uint32_t request[2] = {0, 0};
  // Controls are served one at a time, so the timeout keeps a silent sender from holding up the
  // loop.
  if (!ReceiveExactly(client.get(), request, sizeof request, kControlReadTimeoutMs)) {
    return;
  }
  if (trusted) {
    // The first word is the control and the second the event type. A peer that is neither root nor
    // our own user never reaches the handler and gets kAccessDenied.
    answer = host.Dispatch(request[0], request[1]);
  }
  SendExactly(client.get(), &answer, sizeof answer, kControlReadTimeoutMs);
}

}  // namespace

uint32_t RunServiceDispatcher(const std::string& name, const ServiceMain& service_main,
                              ProcessEnv& env) {
  const auto marked = env.GetVariable(scm::kServiceVariable);
  // The variable must name this very service, otherwise the process was not started as that
  // service and the caller gets the error Windows uses for this.
  if (!marked || *marked != name || !scm::IsValidServiceName(name)) {
    return win::kFailedServiceControllerConnect;
  }
  const auto root_variable = env.GetVariable(scm::kRootVariable);
  const std::string root =
      root_variable && !root_variable->empty() ? *root_variable : scm::kDefaultRoot;

  auto self = SystemProcessLauncher().Open(env.ProcessId());
  auto creation_time = self ? (*self)->CreationTime() : OsResult<uint64_t>::Fail(self.error());
  if (!creation_time) {
    return creation_time.error();
  }
  const std::string socket_path = scm::ControlSocketPath(root, name);
  auto listening = ListenForControls(socket_path);
  if (!listening) {
    return listening.error();
  }
  ScopedFd listener = std::move(listening).value();
  // This eventfd lets the service thread wake the poll below when the service main returns.
  ScopedFd finished(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!finished.valid()) {
    unlink(socket_path.c_str());
    return win::WinErrorFromErrno(errno);
  }

  RegistryServiceHost host(root, name, *creation_time);
  // The lambda captures locals by reference, so the thread has to be joined before this function
  // returns.
  std::thread main_thread([&] {
    service_main(host);
    const uint64_t one = 1;
    ssize_t ignored = write(finished.get(), &one, sizeof one);
    (void)ignored;
  });
  for (;;) {
    pollfd fds[2] = {{finished.get(), POLLIN, 0}, {listener.get(), POLLIN, 0}};
    const int ready = poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    // The finished event is looked at first, so a control that arrives together with it is no
    // longer served.
    if (ready < 0 || fds[0].revents != 0) {
      break;
    }
    if (fds[1].revents != 0) {
      ServeControl(listener.get(), host);
    }
  }
  // After a poll failure the service main may still be running, and this join waits for it.
  main_thread.join();
  listener.Reset();
  host.Finish();
  return win::kSuccess;
}

}  // namespace ferrowyn
