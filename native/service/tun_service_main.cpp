/*
 * Takes the service from start to stopped and reports the outcome to the host. The pipe server is
 * made first because the signals need it for waking, and the control handler captures the signals.
 * The data folder, the engine and the first pipe instance follow, and running is reported once all
 * of them are there. The session sits in an inner scope because it refers to the engine, which
 * must outlive it.
 */
#include "native/service/tun_service_main.h"

#include "native/service/prepare_service_data_root.h"
#include "native/service/tun_pipe_loop.h"
#include "native/service/tun_service_control.h"
#include "native/service/tun_service_identity.h"
#include "native/service/tun_service_signals.h"

namespace ferrowyn {

void TunServiceMain(ServiceHost& host, TunServiceDeps& deps) {
  auto fail_start = [&host] {
    host.ReportStatus(TunServiceStatus(ServiceState::kStopped, win::kAccessDenied));
  };
  auto created = deps.create_pipe_server();
  if (!created) {
    fail_start();
    return;
  }
  std::shared_ptr<PipeServer> pipe_server = std::move(created).value();
  auto signals = std::make_shared<TunServiceSignals>(pipe_server);
  // The lambda shares ownership of the signals, and through them of the pipe server, so a late
  // control call finds both alive.
  if (!host.RegisterControlHandler([&host, signals](uint32_t control, uint32_t event_type) {
        return TunServiceControlHandler(host, *signals, control, event_type);
      })) {
    return;  // no status can be reported without the handler
  }
  if (!PrepareServiceDataRoot(deps.folders, deps.secure_dir)) {
    fail_start();
    return;
  }
  std::unique_ptr<TunEngine> engine = deps.make_engine ? deps.make_engine() : nullptr;
  if (!engine) {
    fail_start();
    return;
  }
  // The pipe exists before running is reported, so a client that trusts running finds it. A
  // service that cannot create it never runs: it stops with the pipe's error.
  auto first_instance = pipe_server->CreateInstance();
  if (!first_instance) {
    engine.reset();
    host.ReportStatus(TunServiceStatus(ServiceState::kStopped, first_instance.error()));
    return;
  }
  uint32_t exit_code = win::kSuccess;
  {
    TunSessionSupervisor session({*engine, deps.launcher, deps.clock, deps.start_health_check,
                                  InstalledProgramPath(deps.folders.GetInstallRoot(),
                                                       kRunnerProgramName)});
    host.ReportStatus(TunServiceStatus(ServiceState::kRunning, win::kSuccess));
    // A stop raised during the start skips the loop but still takes the normal release path below.
    if (!signals->stop_requested()) {
      exit_code =
          RunTunPipeLoop(*pipe_server, std::move(first_instance).value(), *signals, session);
    }
    session.Release();
    session.FinishHealthCheck();
  }
  host.ReportStatus(TunServiceStatus(ServiceState::kStopped, exit_code));
  engine.reset();
}

}  // namespace ferrowyn
