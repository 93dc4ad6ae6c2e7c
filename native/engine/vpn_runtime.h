#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "native/channel/encodable_value.h"
#include "native/engine/connection_profile.h"
#include "native/engine/engine_role.h"
#include "native/engine/mihomo_process_control.h"
#include "native/engine/program_folders.h"
#include "native/engine/runtime_result.h"
#include "native/engine/runtime_state.h"
#include "native/engine/system_proxy.h"
#include "native/engine/tun_client.h"
#include "native/engine/vpn_runtime_platform.h"

namespace ferrowyn {

inline constexpr uint32_t kTunConnectTimeoutMs = 45000;
inline constexpr uint32_t kTunDisconnectTimeoutMs = 10000;
inline constexpr uint32_t kTunStatusTimeoutMs = 200;
inline constexpr uint64_t kTunStatusPollIntervalMs = 2000;
inline constexpr uint64_t kTunRouteWaitMs = 10000;
inline constexpr uint64_t kTunRouteCheckPauseMs = 100;
inline constexpr int kLocalTunProbeTries = 3;
inline constexpr uint64_t kLocalTunProbePauseMs = 500;

// The connection engine: one per program. In the runner's role a system-proxy connect runs
// mihomo here and a TUN connect asks the service over the pipe; in the service's role mihomo with
// the TUN adapter runs here and the user's proxy is never touched.
//
// Connect, Disconnect and CheckHealth wait for the engine's recursive lock and may take many
// seconds; GetState only tries the lock and answers from the atomic state while another
// operation holds it, so it can be called on a window thread at any time. Thread-safe.
class VpnRuntime {
 public:
  // In the runner the proxy journal is replayed first; when that fails the engine starts in the
  // error state.
  VpnRuntime(EngineRole role, const VpnRuntimePlatform& platform,
             VpnRuntimeSettings settings = VpnRuntimeSettings());
  // Disconnects.
  ~VpnRuntime();
  VpnRuntime(const VpnRuntime&) = delete;
  VpnRuntime& operator=(const VpnRuntime&) = delete;

  // Disconnects whatever runs, then connects from the ConnectArguments map (nullptr: the call
  // carried none). Success has a null value and leaves the state connected; any failure leaves
  // the state error.
  RuntimeResult Connect(const EncodableValue* arguments);
  // Ends the service's session, restores the user's proxy (runner), stops mihomo and removes
  // mihomo.yaml. Success leaves the state idle.
  RuntimeResult Disconnect();
  // Always a success holding the state's name. Notices a local mihomo that died and, in the
  // runner's TUN mode, asks the service at most every 2 s.
  RuntimeResult GetState();
  // Whether traffic still reaches the exit. The exit probe runs outside the lock.
  bool CheckHealth();
  // The loopback port of mihomo's mixed listener, as the last local connect chose it. Waits for
  // the lock.
  uint32_t LocalPort();

  RuntimeState state() const { return static_cast<RuntimeState>(state_.load()); }
  EngineRole role() const { return role_; }

 private:
  RuntimeResult ConnectThroughService(const ConnectionProfile& profile);
  RuntimeResult ConnectLocally(const ConnectionProfile& profile);
  bool WaitForTunRoute();
  bool ProbeExit(uint32_t* status);
  void PollServiceStatus();
  // At the status poll's interval, asks the service to end the session a failed connect may
  // have left behind.
  void EndLeftSession();
  ProxyResult RecoverProxy();
  void SetState(RuntimeState state);
  RuntimeResult Fail(std::string_view code, std::string_view message,
                     std::string_view details = {});
  RuntimeResult FailWith(RuntimeResult result);
  RuntimeResult FailWithProxyError(const ProxyResult& proxy);

  std::atomic<uint32_t> state_{static_cast<uint32_t>(RuntimeState::kIdle)};
  std::recursive_mutex mutex_;
  VpnRuntimePlatform platform_;
  VpnRuntimeSettings settings_;
  // The long-running mihomo: its process, kill-on-close job and id.
  MihomoProcessControl mihomo_;
  uint32_t local_port_ = kPreferredLocalPort;
  std::string mihomo_path_;
  std::string config_path_;
  SystemProxy system_proxy_;
  ProgramFolders folders_;
  TunClient tun_client_;
  const EngineRole role_;
  bool tun_service_session_ = false;
  // A TUN connect failed after its request may have reached the service, and the clean-up
  // Disconnect did not: the service may hold or finish a session that is to be ended, never
  // adopted. Cleared once a Disconnect request leaves no session; the state stays error until
  // then.
  bool tun_session_to_end_ = false;
  bool local_tun_ = false;
  uint64_t last_status_poll_ = 0;
};

}  // namespace ferrowyn
