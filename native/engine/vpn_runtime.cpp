/*
 * Runs one VPN connection at a time and keeps its state. Connect first tears down what is there,
 * parses the arguments, then either hands the profile to the TUN service or starts mihomo here,
 * and reports connected only once the remaining checks have passed. Disconnect undoes both kinds
 * of connection, and GetState doubles as the periodic check that notices a connection that has
 * ended. State changes are made with the recursive lock held, while the state itself is atomic so
 * that it can be read without the lock.
 */
#include "native/engine/vpn_runtime.h"

#include <memory>
#include <string>
#include <utility>

#include "native/engine/connection_profile.h"
#include "native/engine/controller_secret.h"
#include "native/engine/exit_probe.h"
#include "native/engine/mihomo_config_check.h"
#include "native/engine/mihomo_config_writer.h"
#include "native/engine/mihomo_geo_files.h"
#include "native/engine/mihomo_locator.h"
#include "native/engine/tun_request_builder.h"
#include "native/engine/tun_route_check.h"
#include "native/platform/win_errors.h"

namespace ferrowyn {
namespace {

constexpr char kTunServiceUnavailableMessage[] =
    "TUN service is unavailable. Reinstall Ferrowyn with administrator approval.";
constexpr char kTunRouteUnavailableCode[] = "tun_route_unavailable";
constexpr char kTunRouteUnavailableMessage[] = "The TUN adapter did not install its route.";

// A reply that leaves no session of ours in the service: done, not running, or the session is
// someone else's.
bool DisconnectLeavesNoSession(uint32_t error) {
  return error == win::kSuccess || error == win::kServiceNotActive || error == win::kBusy;
}

// Anything but the three listed values, the service's own error state included, becomes the error
// state.
RuntimeState StateFromServiceReply(uint32_t reply_state) {
  switch (static_cast<TunReplyState>(reply_state)) {
    case TunReplyState::kIdle:
      return RuntimeState::kIdle;
    case TunReplyState::kBusy:
      return RuntimeState::kConnecting;
    case TunReplyState::kConnected:
      return RuntimeState::kConnected;
    default:
      return RuntimeState::kError;
  }
}

}  // namespace

// Members are initialised in the order the class declares them, so platform_ and settings_ have to
// stay declared before the members built from them. The settings parameter has been moved from by
// then, which is why the pipe and service names are read from settings_.
VpnRuntime::VpnRuntime(EngineRole role, const VpnRuntimePlatform& platform,
                       VpnRuntimeSettings settings)
    : platform_(platform),
      settings_(std::move(settings)),
      mihomo_(platform_.launcher, platform_.network, platform_.clock),
      system_proxy_(platform_.user_settings, platform_.files, platform_.env),
      folders_(platform_.known_folders, platform_.env),
      tun_client_(platform_.pipes, platform_.services, platform_.clock, settings_.tun_pipe_name,
                  settings_.tun_service_name),
      role_(role) {
  if (role_ == EngineRole::kService) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!system_proxy_.RecoverFromJournal().ok) SetState(RuntimeState::kError);
}

// Runs while all members still exist. The result is dropped, so a failed clean-up is not reported
// from here.
VpnRuntime::~VpnRuntime() { Disconnect(); }

RuntimeResult VpnRuntime::Connect(const EncodableValue* arguments) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Takes the lock a second time on this thread, which is why the mutex is recursive. If the old
  // connection cannot be ended, the new one is not tried. The arguments are parsed only
  // afterwards, so a call with bad arguments still ends a running connection.
  RuntimeResult disconnected = Disconnect();
  if (!disconnected.ok) return disconnected;

  SetState(RuntimeState::kConnecting);
  ConnectionProfile profile;
  RuntimeResult parsed = ParseConnectionProfile(arguments, profile);
  if (!parsed.ok) return FailWith(std::move(parsed));

  if (profile.capture_mode == vpn_channel::CaptureMode::kTun && role_ == EngineRole::kRunner) {
    return ConnectThroughService(profile);
  }
  return ConnectLocally(profile);
}

RuntimeResult VpnRuntime::ConnectThroughService(const ConnectionProfile& profile) {
  TunRequest request;
  // Nothing has been sent yet at this point, so this failure leaves no session to end.
  if (!BuildTunRequest(profile, request)) {
    return Fail("invalid_tun_profile", "Unsupported TUN connection parameters.");
  }
  const TunReply reply = tun_client_.SendTunRequest(request, kTunConnectTimeoutMs);
  if (reply.error == win::kSuccess &&
      reply.state == static_cast<uint32_t>(TunReplyState::kConnected)) {
    // Set before the proxy is applied, so that the Disconnect below, on a proxy failure, knows
    // there is a service session to end.
    tun_service_session_ = true;
    const ProxyResult applied = system_proxy_.Apply(static_cast<int32_t>(reply.port));
    if (applied.ok) {
      SetState(RuntimeState::kConnected);
      return SuccessResult();
    }
    Disconnect();
    return FailWithProxyError(applied);
  }
  if (reply.error == win::kTimeout || reply.error == win::kInvalidData) {
    // The request may have reached the service: do not leave a session capturing traffic for an
    // owner that believes the connect failed. The service may still be connecting and not take
    // the Disconnect; then whatever session it finishes is one to end, never one to adopt: the
    // caller was told the connect failed, and no proxy points at it. Each later status poll and
    // every disconnect ask for its end until the service confirms there is none.
    const TunReply ended = tun_client_.SendTunRequest(MakeTunRequest(TunCommand::kDisconnect),
                                                      kTunDisconnectTimeoutMs);
    if (!DisconnectLeavesNoSession(ended.error)) {
      tun_session_to_end_ = true;
      last_status_poll_ = platform_.clock.NowMs();  // the next ask comes at the poll's interval
    }
  }
  // The text is a view into reply, which stays alive until the result is built. The service's own
  // message wins over the general one, and the error number goes into the details, for example
  // "1460" after a time-out.
  const std::string_view message = TunReplyMessage(reply);
  return Fail("tun_service_failed", message.empty() ? kTunServiceUnavailableMessage : message,
              std::to_string(reply.error));
}

RuntimeResult VpnRuntime::ConnectLocally(const ConnectionProfile& profile) {
  local_tun_ =
      role_ == EngineRole::kService && profile.capture_mode == vpn_channel::CaptureMode::kTun;

  mihomo_path_ = LocateMihomo(folders_, role());
  if (mihomo_path_.empty()) {
    return Fail("mihomo_missing", "Mihomo executable was not found for Windows VPN.");
  }
  const std::string runtime_dir = role_ == EngineRole::kService ? folders_.GetServiceRuntimeFolder()
                                                                : folders_.GetUserRuntimeFolder();

  const OsResult<uint16_t> port = platform_.network.LoopbackPort(settings_.preferred_local_port);
  // A failed lookup is stored as 0, so one test covers both a failure and a port of 0.
  local_port_ = port.ok() ? port.value() : 0;
  if (local_port_ == 0) {
    return Fail("proxy_port_unavailable", "No local proxy port is available.");
  }

  std::string secret;
  if (!CreateControllerSecret(secret, platform_.random)) {
    return Fail("controller_secret_failed", "Unable to create Mihomo controller secret.");
  }
  const ConfigWriteResult written =
      WriteMihomoConfig(profile, runtime_dir, secret, static_cast<int32_t>(local_port_),
                        platform_.files, settings_.mihomo_config);
  if (!written.ok) return Fail(written.code, written.message);
  // Kept before the checks below, so that the next Disconnect removes the file even when one of
  // them fails.
  config_path_ = written.path;

  // The geo files and the written configuration are checked before the long-running process
  // starts, so a failure here has no process to stop. Once StartMihomo has succeeded, every
  // failure path below stops mihomo before it returns.
  if (RuntimeResult geo = CheckGeoFiles(mihomo_path_); !geo.ok) return FailWith(std::move(geo));
  if (RuntimeResult checked = CheckMihomoConfig(mihomo_path_, config_path_, platform_.launcher);
      !checked.ok) {
    return FailWith(std::move(checked));
  }
  if (RuntimeResult started = mihomo_.StartMihomo(mihomo_path_, config_path_); !started.ok) {
    return FailWith(std::move(started));
  }

  if (!mihomo_.WaitForListener(local_port_)) {
    mihomo_.StopMihomo();
    return Fail("mihomo_listener_unavailable", "Mihomo did not open the local proxy listener.");
  }

  if (local_tun_ && !WaitForTunRoute()) {
    mihomo_.StopMihomo();
    return Fail(kTunRouteUnavailableCode, kTunRouteUnavailableMessage);
  }

  // With local TUN there are up to 3 tries with 500 ms between them and none after the last, so
  // the pauses add up to at most 1000 ms. Without it a single try decides.
  const int tries = local_tun_ ? kLocalTunProbeTries : 1;
  uint32_t status = 0;
  bool reached = false;
  for (int attempt = 0; attempt < tries; ++attempt) {
    reached = ProbeExit(&status);
    if (reached) break;
    // Further tries are pointless once mihomo has ended.
    if (!mihomo_.IsMihomoRunning()) break;
    if (local_tun_ && attempt + 1 < tries) platform_.clock.SleepMs(kLocalTunProbePauseMs);
  }
  if (!reached) {
    mihomo_.StopMihomo();
    return Fail("proxy_exit_unreachable",
                "The selected VPN exit could not reach HTTPS. Try another country.",
                ExitProbeDetails(status, platform_.https));
  }

  // The route was seen before the probes, which take time, so it is checked once more before the
  // state becomes connected.
  if (local_tun_ && !CheckTunRoute(platform_.network)) {
    mihomo_.StopMihomo();
    return Fail(kTunRouteUnavailableCode, kTunRouteUnavailableMessage);
  }
  if (!local_tun_) {
    // The user's proxy is switched last, after the exit has answered, so a connect that fails
    // earlier leaves the proxy settings alone.
    const ProxyResult applied = system_proxy_.Apply(static_cast<int32_t>(local_port_));
    if (!applied.ok) {
      mihomo_.StopMihomo();
      return FailWithProxyError(applied);
    }
  }
  SetState(RuntimeState::kConnected);
  return SuccessResult();
}

// Polls about every 100 ms for up to 10 s and gives up early when mihomo ends.
bool VpnRuntime::WaitForTunRoute() {
  const uint64_t deadline = platform_.clock.NowMs() + kTunRouteWaitMs;
  while (mihomo_.IsMihomoRunning()) {
    if (CheckTunRoute(platform_.network) || platform_.clock.NowMs() >= deadline) break;
    platform_.clock.SleepMs(kTunRouteCheckPauseMs);
  }
  // The loop can end for a found route, a passed deadline or an ended process, so the answer is
  // worked out afresh here.
  return mihomo_.IsMihomoRunning() && CheckTunRoute(platform_.network);
}

bool VpnRuntime::ProbeExit(uint32_t* status) {
  const std::unique_ptr<Process> mihomo = mihomo_.OpenWaitHandle();
  // The qualified name is needed: a plain ProbeExit would find this member function instead of the
  // free one.
  return ferrowyn::ProbeExit(static_cast<int32_t>(local_port_), mihomo.get(), status,
                             platform_.https, settings_.exit_probe);
}

RuntimeResult VpnRuntime::Disconnect() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  SetState(RuntimeState::kDisconnecting);

  if (tun_service_session_ || tun_session_to_end_) {
    const TunReply reply = tun_client_.SendTunRequest(MakeTunRequest(TunCommand::kDisconnect),
                                                      kTunDisconnectTimeoutMs);
    // Returns with the session flags still set, so the next Disconnect asks the service again. The
    // proxy, the local mihomo and its file are not touched on this path.
    if (!DisconnectLeavesNoSession(reply.error)) {
      SetState(RuntimeState::kError);
      return ErrorResult("tun_disconnect_failed", "Unable to stop the TUN service connection.");
    }
    tun_service_session_ = false;
    tun_session_to_end_ = false;
  }

  // The proxy is restored before mihomo stops, so that the user's settings do not point at a
  // closed port. A failure is held back until mihomo is stopped and the file removal has been
  // tried.
  const ProxyResult recovered = RecoverProxy();
  mihomo_.StopMihomo();
  // The path is forgotten only when the removal succeeds, so a later Disconnect tries again.
  if (!config_path_.empty() && platform_.files.Remove(config_path_).ok()) config_path_.clear();

  SetState(RuntimeState::kIdle);
  local_tun_ = false;
  // Replaces the idle state set just above with error, although the rest of the clean-up is done.
  if (!recovered.ok) return FailWithProxyError(recovered);
  return SuccessResult();
}

RuntimeResult VpnRuntime::GetState() {
  std::unique_lock<std::recursive_mutex> lock(mutex_, std::try_to_lock);
  if (lock.owns_lock()) {
    // At most one of the two session flags is set, because Connect gets past its Disconnect only
    // with both cleared. When the lock is taken elsewhere, all these checks are skipped and the
    // last stored state is returned.
    if (tun_session_to_end_) {
      EndLeftSession();
    } else if (tun_service_session_) {
      PollServiceStatus();
    } else if (state() == RuntimeState::kConnected && mihomo_.HasMihomoEnded()) {
      // The listener died with the process, so the proxy must stop pointing at it. The error state
      // then keeps this branch from running again for the same death.
      RecoverProxy();
      mihomo_.ForgetEndedProcess();
      SetState(RuntimeState::kError);
    }
  }
  return SuccessResult(EncodableValue(std::string(RuntimeStateName(state_.load()))));
}

void VpnRuntime::PollServiceStatus() {
  const uint64_t now = platform_.clock.NowMs();
  // With a last poll at 10000, a call at 11999 returns here and one at 12000 asks the service. The
  // time is stored before the request, so a failed request also waits out the interval.
  if (now - last_status_poll_ < kTunStatusPollIntervalMs) return;
  last_status_poll_ = now;

  const TunReply reply = tun_client_.SendTunRequest(TunRequest(), kTunStatusTimeoutMs);
  if (reply.error == win::kSuccess) {
    SetState(StateFromServiceReply(reply.state));
  } else if (reply.error != win::kTimeout && reply.error != win::kPipeBusy) {
    SetState(RuntimeState::kError);
  }
  const RuntimeState polled = state();
  // The session flag stays set, so a later Disconnect still asks the service to end the session.
  if (polled == RuntimeState::kIdle || polled == RuntimeState::kError) RecoverProxy();
}

void VpnRuntime::EndLeftSession() {
  const uint64_t now = platform_.clock.NowMs();
  if (now - last_status_poll_ < kTunStatusPollIntervalMs) return;
  // Shares its timestamp with PollServiceStatus, which cannot be active at the same time.
  last_status_poll_ = now;

  // In place of the Status request, with its time-out: the window thread polls. A service that
  // takes longer to end the session answers 1460 here and 0 at the next ask. Whatever the
  // service reports, the engine's state stays error: the failed connect's session is not the
  // engine's connection.
  const TunReply reply =
      tun_client_.SendTunRequest(MakeTunRequest(TunCommand::kDisconnect), kTunStatusTimeoutMs);
  if (DisconnectLeavesNoSession(reply.error)) tun_session_to_end_ = false;
}

bool VpnRuntime::CheckHealth() {
  std::unique_lock<std::recursive_mutex> lock(mutex_);
  if (tun_service_session_) {
    // This thread already holds the recursive lock, so GetState can take it again and refresh the
    // state if the interval has passed. A service session is judged by that state alone, without
    // an exit probe.
    GetState();
    return state() == RuntimeState::kConnected;
  }
  if (state() != RuntimeState::kConnected || !mihomo_.has_process()) return false;
  const std::unique_ptr<Process> mihomo = mihomo_.OpenWaitHandle();
  if (!mihomo) return false;
  // Copied while the lock is held, because another connect may change local_port_ once it is
  // released.
  const int32_t port = static_cast<int32_t>(local_port_);
  lock.unlock();
  // Outside the lock, so a disconnect never waits for a probe; the second handle keeps the
  // process object valid, and a probe that outlives mihomo reports failure.
  return ferrowyn::ProbeExit(port, mihomo.get(), nullptr, platform_.https, settings_.exit_probe);
}

uint32_t VpnRuntime::LocalPort() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return local_port_;
}

ProxyResult VpnRuntime::RecoverProxy() {
  // The service never touches the user's proxy settings.
  if (role_ == EngineRole::kService) return ProxyOk();
  return system_proxy_.RecoverFromJournal();
}

void VpnRuntime::SetState(RuntimeState state) { state_.exchange(static_cast<uint32_t>(state)); }

// Sets the state and builds the result, nothing more. Stopping mihomo or ending a session is up to
// the caller, before or after this call.
RuntimeResult VpnRuntime::Fail(std::string_view code, std::string_view message,
                               std::string_view details) {
  SetState(RuntimeState::kError);
  return ErrorResult(code, message, details);
}

RuntimeResult VpnRuntime::FailWith(RuntimeResult result) {
  SetState(RuntimeState::kError);
  return result;
}

RuntimeResult VpnRuntime::FailWithProxyError(const ProxyResult& proxy) {
  return Fail(proxy.code, proxy.message);
}

}  // namespace ferrowyn
