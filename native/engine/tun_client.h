#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "native/engine/tun_protocol.h"
#include "native/engine/tun_reply.h"
#include "native/engine/tun_request.h"
#include "native/platform/clock.h"
#include "native/platform/os_result.h"
#include "native/platform/pipe_client.h"
#include "native/platform/service_manager.h"

namespace ferrowyn {

// The runner's end of the TUN pipe. Keeps no state between exchanges: each one opens the pipe,
// sends one request, reads one reply and closes the pipe. Not for concurrent use (the engine's
// lock serialises callers).
class TunClient {
 public:
  TunClient(PipeClient& pipes, ServiceManager& services, Clock& clock,
            std::string pipe_name = std::string(kTunPipeName),
            std::string service_name = std::string(kTunServiceName));

  // One exchange with the service. Never fails in another way than through the reply: every
  // failure is a synthesized reply (error set, state Error, port 0, empty message):
  //   1062  the service is not installed, not running or its status cannot be read
  //   5     the pipe's server is not the running service's process (no request is sent)
  //   1460  the request could not be written or the reply not read within timeout_ms each
  //   13    the reply failed the reply checks
  //   other the error of reaching the service manager or opening the pipe (2 no pipe,
  //         231 busy)
  // While the same service process runs, a busy instance and the moment between two instances
  // are looked through for up to TunPipeLookMs(timeout_ms); 2 or 231 mean the pipe stayed
  // absent or taken all that time. A reply that passes the checks is returned exactly as
  // received.
  TunReply SendTunRequest(const TunRequest& request, uint32_t timeout_ms);

 private:
  // 0 with the service's process id when it runs, else the error the exchange reports.
  uint32_t RunningServiceProcess(uint32_t& process_id);
  OsResult<std::unique_ptr<PipeConnection>> OpenServicePipe(uint32_t service_pid, uint32_t look_ms);

  PipeClient& pipes_;
  ServiceManager& services_;
  Clock& clock_;
  std::string pipe_name_;
  std::string service_name_;
};

// How long one look waits for the pipe's one instance to take the client.
inline constexpr uint32_t kTunPipeWaitMs = 100;
// The pause between looks while the running service's instance is absent or taken.
inline constexpr uint32_t kTunPipeAbsentPauseMs = 5;

// How long an exchange keeps looking for the running service's instance: a tenth of its own
// time-out, and at least one pipe wait. A loaded machine may keep the service from taking its
// next client for a while after the previous one (or after it reported running), and that is
// not a missing service. A tenth stays well inside the exchange's own time-out (Connect 4500 ms,
// Disconnect 1000 ms), and a status poll keeps the single 100 ms pipe wait, so the window
// thread that polls is held no longer than before.
constexpr uint32_t TunPipeLookMs(uint32_t timeout_ms) {
  return timeout_ms / 10 > kTunPipeWaitMs ? timeout_ms / 10 : kTunPipeWaitMs;
}

}  // namespace ferrowyn
