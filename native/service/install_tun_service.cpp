/*
 * Registers, configures and starts a Windows service, or stops and deletes it. InstallTunService
 * checks that the running program is the installed one, then the caller's access, and only then
 * hands over to AddTunService or RemoveTunService. Both ask for the current status first, so
 * installing over a present service updates it. After the start or stop request they poll the
 * status against the injected clock until the state settles or the time is up.
 */
#include "native/service/install_tun_service.h"

#include <string>

#include "native/service/tun_service_identity.h"

namespace ferrowyn {
namespace {

constexpr uint64_t kPollMs = 100;
constexpr uint64_t kStopWaitMs = 20000;
constexpr uint64_t kStartWaitMs = 10000;

uint32_t RemoveTunService(ServiceInstallDeps& deps, const std::string& name) {
  auto status = deps.manager.QueryStatus(name);
  if (!status) {
    return status.error() == win::kServiceDoesNotExist ? win::kSuccess : status.error();
  }
  deps.manager.ControlService(name, ServiceControl::kStop);  // refused when already stopped
  // The stop request's own result is not used; the state seen by polling decides, and the wait
  // counts from here.
  const uint64_t stop_sent = deps.clock.NowMs();
  for (;;) {
    status = deps.manager.QueryStatus(name);
    if (!status || status->state == ServiceState::kStopped ||
        deps.clock.NowMs() - stop_sent >= kStopWaitMs) {
      break;
    }
    deps.clock.SleepMs(kPollMs);
  }
  if (!status || status->state != ServiceState::kStopped) {
    return win::kServiceRequestTimeout;
  }
  // Reached only once the service was seen stopped, since Windows merely marks a running service
  // for deletion.
  OsStatus deleted = deps.manager.DeleteService(name);
  return deleted ? win::kSuccess : deleted.error();
}

uint32_t AddTunService(ServiceInstallDeps& deps, const std::string& name,
                       const std::string& image_path) {
  // The quotes keep a path with spaces, such as one under "Program Files", from being split at the
  // first space when the service is started.
  const std::string binary_path = "\"" + image_path + "\"";
  auto existing = deps.manager.QueryStatus(name);
  if (!existing && existing.error() == win::kServiceDoesNotExist) {
    ServiceConfig config;
    config.binary_path = binary_path;
    config.display_name = std::string(kTunServiceDisplayName);
    config.start_type = ServiceStartType::kAutoStart;
    if (OsStatus created = deps.manager.CreateService(name, config); !created) {
      return created.error();
    }
  } else if (!existing) {
    return existing.error();
  }
  uint32_t error = win::kSuccess;
  // Also runs right after a creation, where it repeats the same values. For a service that was
  // there before, it replaces the old path and start type.
  if (OsStatus changed =
          deps.manager.ChangeConfig(name, ServiceStartType::kAutoStart, binary_path);
      !changed) {
    error = changed.error();
  }
  // A description that can't be set does not fail the install.
  deps.manager.SetDescription(name, std::string(kTunServiceDescription));
  if (error == win::kSuccess) {
    OsStatus started = deps.manager.StartService(name);
    if (!started && started.error() != win::kServiceAlreadyRunning) {
      error = started.error();
    }
  }
  if (error != win::kSuccess) {
    return error;
  }
  const uint64_t start_sent = deps.clock.NowMs();
  // Holds the last status that could be read, so a later failing query doesn't wipe it out. It
  // starts as a failure for the case where no query succeeds.
  OsResult<ServiceStatus> last = OsResult<ServiceStatus>::Fail(win::kServiceNotActive);
  for (;;) {
    auto status = deps.manager.QueryStatus(name);
    if (status) {
      last = status;
    }
    // Only start pending is worth waiting for; running, stopped or a failed query ends the loop.
    if (!status || status->state != ServiceState::kStartPending ||
        deps.clock.NowMs() - start_sent >= kStartWaitMs) {
      break;
    }
    deps.clock.SleepMs(kPollMs);
  }
  if (last && last->state == ServiceState::kRunning) {
    return win::kSuccess;
  }
  // A service that stopped with exit code 5 returns 5; one that stopped with 0, or is still
  // pending, falls through to the general error.
  if (last && last->win32_exit_code != win::kSuccess) {
    return last->win32_exit_code;
  }
  return win::kServiceNotActive;
}

}  // namespace

uint32_t InstallTunService(bool install, ServiceInstallDeps& deps) {
  const std::string expected =
      InstalledProgramPath(deps.folders.GetInstallRoot(), kServiceProgramName);
  auto own = deps.env.ExecutablePath();
  // An unknown own path is refused like a wrong one, before the manager is contacted.
  if (!own || !SameImagePath(*own, expected)) {
    return win::kAccessDenied;
  }
  const std::string name(kTunServiceName);
  // Every right both procedures need is asked for first, so a caller who lacks one learns it at
  // once instead of after a stop request and its wait.
  const OsStatus access = deps.manager.CheckInstallAccess(name);
  // A missing service is no refusal: install will create it and removal has nothing to do.
  if (!access && access.error() != win::kServiceDoesNotExist) {
    return access.error();
  }
  return install ? AddTunService(deps, name, expected) : RemoveTunService(deps, name);
}

}  // namespace ferrowyn
