// The engine's figures that matter on the window thread and at connect:
//   GetState per call, idle and connected (no poll due), in system-proxy and TUN mode;
//   a full system-proxy connect with the mihomo stand-in and the dev server's probe endpoint,
//   split into the engine's own work and its waits on mihomo.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/timed_platform.h"
#include "native/engine/tun_reply.h"
#include "native/engine/vpn_runtime.h"
#include "native/platform/fakes/fake_clock.h"
#include "native/platform/fakes/fake_known_folders.h"
#include "native/platform/fakes/fake_pipe_client.h"
#include "native/platform/fakes/fake_process_env.h"
#include "native/platform/fakes/fake_service_manager.h"
#include "native/platform/linux/user_settings_store_linux.h"
#include "tools/provider-devserver/testing/devserver_process.h"

namespace ferrowyn::bench {
namespace {

namespace fs = std::filesystem;

// The benchmarks vary only capture_mode. The port is spelled as int32_t to pick that alternative
// of the value, and the literals become strings rather than bools through the const char*
// constructor.
EncodableValue Profile(const char* capture_mode) {
  return EncodableValue(EncodableMap{{"address", "exit.example.net"},
                                     {"port", int32_t{443}},
                                     {"uuid", "5a2f7c1e-0b9d-4e8a-9c3f-1d2e3f4a5b6c"},
                                     {"sni", "www.example.com"},
                                     {"public_key", "PuBkEy"},
                                     {"capture_mode", capture_mode}});
}

// A runner engine on the real platform, in a temporary per-user folder, with the stand-in as its
// mihomo and the dev server as its exit probe host.
class RealRunner {
 public:
  RealRunner() {
    // mkdtemp replaces the XXXXXX in place, so it needs this writable string. On failure root_
    // stays empty, which ok() reports.
    std::string pattern = (fs::temp_directory_path() / "ferrowyn-bench-XXXXXX").string();
    root_ = mkdtemp(pattern.data()) ? pattern : std::string();
    // The settings, program folders and registry store all sit under root_, so removing that one
    // folder in the destructor clears them.
    env_.SetVariable("LOCALAPPDATA", root_ + "/local");
    env_.SetExecutablePath((fs::path(MIHOMO_STANDIN_PATH).parent_path() / "oarlight").string());
    known_folders_.SetProgramFiles(root_ + "/pf");
    known_folders_.SetProgramData(root_ + "/pd");
    store_ = std::make_unique<LinuxUserSettingsStore>(root_ + "/registry");

    VpnRuntimeSettings settings;
    // Asks for a loopback port with 0 as the preferred one, and falls back to the default port if
    // that fails.
    const OsResult<uint16_t> port = SystemLocalNetwork().LoopbackPort(0);
    settings.preferred_local_port = port.ok() ? port.value() : kPreferredLocalPort;
    // Reads the probe port and CA file from server_, which is already constructed because it is
    // the first member.
    settings.exit_probe = ExitProbeSettings{
        "127.0.0.1", static_cast<uint16_t>(server_.probe_port()), server_.ca_file()};
    // Launcher, network, HTTPS and clock go in as timed decorators. The pipe client, durable file,
    // random source, store and fakes go in directly, so time spent in them counts as the engine's
    // own work.
    runtime_ = std::make_unique<VpnRuntime>(
        EngineRole::kRunner,
        VpnRuntimePlatform{services_, launcher_, network_, https_, SystemPipeClient(), clock_,
                           SystemDurableFile(), *store_, known_folders_, env_,
                           SystemSecureRandom()},
        settings);
  }
  ~RealRunner() {
    // The runtime goes first, while the store and its folder still exist; the folder is removed
    // only afterwards.
    runtime_.reset();
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

  // False when the dev server or the temporary folder is missing; the connecting benchmarks check
  // it before they call Connect.
  bool ok() const { return server_.ok() && !root_.empty(); }
  VpnRuntime& runtime() { return *runtime_; }
  WaitMeter& meter() { return meter_; }

 private:
  devserver_testing::DevServerProcess server_;
  std::string root_;
  FakeProcessEnv env_;
  FakeKnownFolders known_folders_;
  FakeServiceManager services_;
  std::unique_ptr<LinuxUserSettingsStore> store_;
  // Order matters from here on: the decorators bind to meter_, so it must be declared before them,
  // and runtime_ comes last because it uses everything above it.
  WaitMeter meter_;
  TimedLauncher launcher_{SystemProcessLauncher(), meter_};
  TimedNetwork network_{SystemLocalNetwork(), meter_};
  TimedHttps https_{SystemHttpsClient(), meter_};
  TimedClock clock_{SystemClock(), meter_};
  std::unique_ptr<VpnRuntime> runtime_;
};

void BM_GetStateIdle(benchmark::State& state) {
  RealRunner runner;
  // DoNotOptimize keeps the compiler from dropping a call whose result is otherwise unused.
  for (auto _ : state) benchmark::DoNotOptimize(runner.runtime().GetState());
}
BENCHMARK(BM_GetStateIdle);

void BM_GetStateConnectedSystemProxy(benchmark::State& state) {
  RealRunner runner;
  const EncodableValue profile = Profile("systemProxy");
  // The short circuit means Connect is not tried without a server and a folder.
  if (!runner.ok() || !runner.runtime().Connect(&profile).ok) {
    state.SkipWithError("connect failed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(runner.runtime().GetState());
  // If the connection dropped during the loop, some samples measured another state, so the run is
  // reported as an error instead of a figure.
  if (runner.runtime().state() != RuntimeState::kConnected) state.SkipWithError("lost connection");
}
BENCHMARK(BM_GetStateConnectedSystemProxy);

// The runner's TUN mode between two status polls: the clock never reaches the next poll.
void BM_GetStateConnectedTunNoPollDue(benchmark::State& state) {
  FakeServiceManager services;
  // The service and the pipe server below report the same process id, 77, so the two fakes
  // describe one process.
  services.SetStatus("FerrowynTun", ServiceStatus{ServiceState::kRunning, 77, 0});
  FakePipeClient pipes;
  pipes.SetServerProcessId(OsResult<uint32_t>::Ok(77));
  TunReply connected;
  connected.state = static_cast<uint32_t>(TunReplyState::kConnected);
  connected.port = 7890;
  const TunReplyBytes reply = EncodeTunReply(connected);
  // Answers every request with the same connected reply. The lambda refers to reply, which must
  // therefore live as long as the runtime can send requests.
  pipes.SetResponder([&reply](const std::vector<uint8_t>&) {
    return std::vector<uint8_t>(reply.begin(), reply.end());
  });
  // Nothing in this function advances the clock, so the time between polls does not run out during
  // the measured loop.
  FakeClock clock(1'000'000);
  FakeProcessEnv env;
  std::string pattern = (fs::temp_directory_path() / "ferrowyn-bench-XXXXXX").string();
  const std::string root = mkdtemp(pattern.data()) ? pattern : std::string();
  env.SetVariable("LOCALAPPDATA", root + "/local");
  LinuxUserSettingsStore store(root + "/registry");
  {
    // The enclosing block ends the runtime before the folder that holds its store is removed. Only
    // the platform members this mode is given are named here.
    VpnRuntime runtime(EngineRole::kRunner, VpnRuntimePlatform{.services = services,
                                                               .pipes = pipes,
                                                               .clock = clock,
                                                               .user_settings = store,
                                                               .env = env});
    const EncodableValue profile = Profile("tun");
    if (!runtime.Connect(&profile).ok) {
      state.SkipWithError("connect failed");
    } else {
      runtime.GetState();  // the poll that starts the 2 s
      for (auto _ : state) benchmark::DoNotOptimize(runtime.GetState());
    }
  }
  std::error_code ignored;
  if (!root.empty()) fs::remove_all(root, ignored);
}
BENCHMARK(BM_GetStateConnectedTunNoPollDue);

// One full connect per iteration (the disconnect between them is not timed).
void BM_SystemProxyConnect(benchmark::State& state) {
  RealRunner runner;
  if (!runner.ok()) {
    state.SkipWithError("dev server did not start");
    return;
  }
  const EncodableValue profile = Profile("systemProxy");
  double total_ms = 0;
  double wait_ms = 0;
  for (auto _ : state) {
    // Also drops the waits that the previous iteration's Disconnect added, so the meter covers
    // this Connect alone.
    runner.meter().Reset();
    const auto start = std::chrono::steady_clock::now();
    const RuntimeResult result = runner.runtime().Connect(&profile);
    const std::chrono::duration<double, std::milli> spent =
        std::chrono::steady_clock::now() - start;
    // Everything from here to ResumeTiming, the bookkeeping and the disconnect, stays out of the
    // library's own timing; spent has already been taken.
    state.PauseTiming();
    if (!result.ok) {
      // The failed attempt is left out of both sums, and the loop ends here.
      state.SkipWithError(("connect failed: " + result.code).c_str());
      break;
    }
    total_ms += spent.count();
    wait_ms += runner.meter().Milliseconds();
    // Puts the runner back to disconnected so that the next iteration measures a full connect
    // again.
    runner.runtime().Disconnect();
    state.ResumeTiming();
  }
  // Averages per connect. With 10 iterations, 500 ms in total and 420 ms of waits, connect_ms is
  // 50, mihomo_wait_ms 42 and engine_own_ms 8.
  const double n = static_cast<double>(state.iterations());
  state.counters["connect_ms"] = total_ms / n;
  state.counters["mihomo_wait_ms"] = wait_ms / n;
  state.counters["engine_own_ms"] = (total_ms - wait_ms) / n;
}
// The fixed count replaces the library's own choice of iterations, which would otherwise repeat
// this slow connect until enough time had passed.
BENCHMARK(BM_SystemProxyConnect)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ferrowyn::bench

BENCHMARK_MAIN();
