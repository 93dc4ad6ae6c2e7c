/*
 * Wires the service program together and runs it. It builds the folders, clock and system
 * implementations, groups them into one set of dependencies for install and removal and one for
 * the service itself, and passes both to RunTunServiceProgram, whose result becomes the exit code.
 */
#include <cstdint>
#include <memory>
#include <string>

#include "native/engine/program_folders.h"
#include "native/engine/tun_protocol.h"
#include "native/platform/clock.h"
#include "native/platform/pipe_server.h"
#include "native/platform/process.h"
#include "native/platform/process_env.h"
#include "native/platform/secure_dir.h"
#include "native/platform/service_manager.h"
#include "native/service/service_program_settings.h"
#include "native/service/tun_engine.h"
#include "native/service/tun_service_identity.h"
#include "native/service/tun_service_main.h"
#include "native/service/tun_service_program.h"

int main(int argc, char** argv) {
  using namespace ferrowyn;
  InitSystemProcessEnv(argc, argv);
  ProcessEnv& env = SystemProcessEnv();
  ProgramFolders folders(SystemKnownFolders(), env);
  Clock& clock = ServiceProgramClock(env);
  ServiceInstallDeps install_deps{SystemServiceManager(), env, folders, clock};

  const std::string pipe_name = ServiceTunPipeName(env);
  // The pipe server and the engine are given as factories, made when called and not here. These
  // dependencies refer to locals of main, so they must not be used after it returns.
  TunServiceDeps service_deps{
      folders,
      SystemSecureDir(),
      SystemProcessLauncher(),
      clock,
      [pipe_name] { return CreatePipeServer(pipe_name); },
      [&env] { return MakeServiceEngine(VpnRuntimePlatform(), ServiceRuntimeSettings(env)); },
      AsyncHealthCheck()};
  const uint32_t exit_code = RunTunServiceProgram(
      install_deps, [&service_deps](ServiceHost& host) { TunServiceMain(host, service_deps); });
  return static_cast<int>(exit_code);
}
