#pragma once

#include <functional>
#include <memory>

#include "native/engine/program_folders.h"
#include "native/platform/clock.h"
#include "native/platform/pipe_server.h"
#include "native/platform/process.h"
#include "native/platform/secure_dir.h"
#include "native/platform/service_host.h"
#include "native/service/tun_engine.h"
#include "native/service/tun_session.h"

namespace ferrowyn {

struct TunServiceDeps {
  ProgramFolders& folders;
  SecureDir& secure_dir;
  ProcessLauncher& launcher;
  Clock& clock;
  std::function<OsResult<std::unique_ptr<PipeServer>>()> create_pipe_server;
  TunEngineFactory make_engine;
  HealthCheckStarter start_health_check;
};

// The service main: registers the control handler, prepares the data folder, builds the engine,
// creates the pipe, reports running and serves the pipe until stopped; then releases the session
// and reports stopped. Exit codes: 5 when the start fails; the pipe's error when no instance of
// it can be created (at the start: without ever reporting running); 0 otherwise.
void TunServiceMain(ServiceHost& host, TunServiceDeps& deps);

}  // namespace ferrowyn
