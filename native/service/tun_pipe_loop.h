#pragma once

#include <cstdint>
#include <memory>

#include "native/platform/pipe_server.h"
#include "native/service/tun_service_signals.h"
#include "native/service/tun_session.h"

namespace ferrowyn {

// Serves the pipe one client at a time, starting with the instance `first`, until a stop is
// requested (0) or an instance of the pipe cannot be created (that error). Supervises the session
// at every pass and every wake-up of the wait for a client; a suspend request releases the
// session.
uint32_t RunTunPipeLoop(PipeServer& pipe_server, std::unique_ptr<PipeInstance> first,
                        TunServiceSignals& signals, TunSessionSupervisor& session);

}  // namespace ferrowyn
