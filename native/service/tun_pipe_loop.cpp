#include "native/service/tun_pipe_loop.h"

namespace ferrowyn {
namespace {

constexpr uint32_t kWaitSliceMs = 500;

void ReleaseForSuspend(TunServiceSignals& signals, TunSessionSupervisor& session) {
  session.Release();
  signals.ClearSuspend();
}

}  // namespace

uint32_t RunTunPipeLoop(PipeServer& pipe_server, std::unique_ptr<PipeInstance> first,
                        TunServiceSignals& signals, TunSessionSupervisor& session) {
  std::unique_ptr<PipeInstance> instance = std::move(first);
  while (!signals.stop_requested()) {
    session.Supervise();
    if (!instance) {
      auto created = pipe_server.CreateInstance();
      if (!created) {
        return created.error();
      }
      instance = std::move(created).value();
    }
    std::unique_ptr<PipeServerConnection> client;
    while (!client && !signals.stop_requested()) {
      if (signals.suspend_requested()) {
        ReleaseForSuspend(signals, session);
      }
      auto waited = instance->WaitForClient(kWaitSliceMs);
      session.Supervise();
      if (waited) {
        client = std::move(waited).value();
      } else if (waited.error() != win::kWaitTimeout &&
                 waited.error() != win::kOperationAborted) {
        break;  // no client this pass; the instance is made anew
      }
    }
    if (client) {
      session.Serve(*client);
    }
    // The client and then the instance go: until the next pass creates it, there is no pipe.
    client.reset();
    instance.reset();
  }
  return win::kSuccess;
}

}  // namespace ferrowyn
