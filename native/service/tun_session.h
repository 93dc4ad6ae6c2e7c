#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "native/engine/tun_reply.h"
#include "native/platform/clock.h"
#include "native/platform/pipe_server.h"
#include "native/platform/process.h"
#include "native/service/tun_engine.h"

namespace ferrowyn {

// Starts the engine's health check on a thread of its own and gives its pending result.
using HealthCheckStarter = std::function<std::future<bool>(TunEngine& engine)>;
HealthCheckStarter AsyncHealthCheck();

// The service's one TUN session and the rules around it: who owns it, serving one client's
// request, releasing it, and the supervision tick (owner ended, engine error, a health check
// every 30 s with release after three failures in a row). Used by the service thread only.
class TunSessionSupervisor {
 public:
  struct Deps {
    TunEngine& engine;
    ProcessLauncher& launcher;
    Clock& clock;
    HealthCheckStarter start_health_check;
    std::string expected_client_image;  // InstallRoot's runner
  };

  explicit TunSessionSupervisor(Deps deps);
  ~TunSessionSupervisor();

  // Reads, checks and carries out one request from the connected client and always writes the
  // reply (also returned, for tests).
  TunReply Serve(PipeServerConnection& connection);

  // Ends the session: the engine disconnects and the owner is forgotten.
  void Release();
  // One supervision tick.
  void Supervise();
  // Waits until a pending health check has finished (for the shutdown).
  void FinishHealthCheck();

  uint32_t owner_pid() const { return owner_pid_; }
  uint64_t generation() const { return generation_; }
  int health_failures() const { return health_failures_; }
  bool health_check_pending() const { return health_check_.has_value(); }

 private:
  // A zero-time wait on the owner's process: ended only when it is signalled, still running only
  // when it times out (a failed wait is neither).
  bool OwnerEnded();
  bool OwnerStillRuns();
  TunReply Carry(PipeServerConnection& connection);

  Deps deps_;
  std::unique_ptr<Process> owner_process_;
  uint32_t owner_pid_ = 0;
  uint64_t generation_ = 0;
  int health_failures_ = 0;
  uint64_t next_health_check_ = 0;
  std::optional<std::future<bool>> health_check_;
  uint64_t health_generation_ = 0;
};

}  // namespace ferrowyn
