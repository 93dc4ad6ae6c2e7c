// provider-devserver: the service provider's API, website and exit-probe endpoint for this machine.
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tools/provider-devserver/src/api/api_router.h"
#include "tools/provider-devserver/src/api/routes.h"
#include "tools/provider-devserver/src/command_line.h"
#include "tools/provider-devserver/src/control/control_routes.h"
#include "tools/provider-devserver/src/exclusive_listener.h"
#include "tools/provider-devserver/src/probe/probe_server.h"
#include "tools/provider-devserver/src/store/default_fixture.h"
#include "tools/provider-devserver/src/store/fixture.h"
#include "tools/provider-devserver/src/tls/test_certificates.h"

namespace {

using namespace ferrowyn::devserver;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// httplib keeps a worker on a connection for as long as it stays open, so this bounds how many API
// connections are served at once.
constexpr size_t kWorkerThreads = 32;
// 1 << 20 is 1048576 bytes, or 1 MiB.
constexpr size_t kMaxBodyBytes = 1 << 20;

int Fail(const std::string& message) {
  std::fprintf(stderr, "provider-devserver: %s\n", message.c_str());
  return kExitFailure;
}

// Writes ca.pem into dir (made when missing, or a fresh temporary folder when empty). The file
// is replaced in one step, so a client never reads half a certificate.
std::optional<std::filesystem::path> WriteCaFile(const std::string& dir, const std::string& pem,
                                                 bool& made_temp_dir, std::string& error) {
  namespace fs = std::filesystem;
  fs::path folder;
  if (dir.empty()) {
    std::string pattern = (fs::temp_directory_path() / "provider-devserver-XXXXXX").string();
    // mkdtemp replaces the X characters in place, which is why it gets the string's own buffer;
    // afterwards pattern holds the real folder name.
    if (::mkdtemp(pattern.data()) == nullptr) {
      error = "cannot create a temporary folder for the CA";
      return std::nullopt;
    }
    folder = pattern;
    // Set only for a folder made here, so main never deletes one that was named with --ca-dir.
    made_temp_dir = true;
  } else {
    std::error_code ec;
    // A folder that cannot be made is not reported here; opening the file in it fails below and
    // gives the error.
    fs::create_directories(dir, ec);
    folder = fs::absolute(dir, ec);
  }
  fs::path file = folder / "ca.pem";
  // The temporary file sits in the same folder because a rename is atomic only within one file
  // system. The process id keeps two servers that share a folder from writing to the same file.
  fs::path temporary = folder / ("ca.pem." + std::to_string(::getpid()));
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  out << pem;
  // Closing flushes the buffer, so a full disk shows in the stream's state before the rename is
  // tried.
  out.close();
  std::error_code renamed;
  if (out) fs::rename(temporary, file, renamed);
  if (!out || renamed) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    error = "cannot write " + file.string();
    return std::nullopt;
  }
  return file;
}

int BindApi(httplib::Server& server, int port) {
  // Port 0 lets the system pick a free port, and the result is the port really bound. Failure
  // gives -1 in both cases.
  if (port == 0) return server.bind_to_any_port("127.0.0.1");
  return server.bind_to_port("127.0.0.1", port) ? port : -1;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = ParseCommandLine(argc, argv);
  if (!options) {
    std::fprintf(stderr, "%s\n", kUsage);
    return kExitUsage;
  }

  // Signals are taken by sigwait below; every thread started later inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // Without this, writing to a connection that the client has already closed would end the whole
  // process instead of returning an error.
  signal(SIGPIPE, SIG_IGN);

  std::string error;
  nlohmann::json fixture;
  if (options->fixture_file.empty()) {
    fixture = nlohmann::json::parse(kDefaultFixture);
  } else {
    auto loaded = ReadFixtureFile(options->fixture_file, error);
    if (!loaded) return Fail(error);
    fixture = std::move(*loaded);
  }
  // The state has to be built first, because the store's constructor is then given the fixture by
  // move.
  auto initial = BuildStateFromFixture(fixture, std::chrono::system_clock::now(), error);
  if (!initial) return Fail("bad fixture: " + error);
  StateStore store(std::move(fixture), std::move(*initial));

  auto certificates = MakeTestCertificates(error);
  if (!certificates) return Fail(error);

  std::atomic<bool> stopping{false};
  RequestLog log;
  RouteScripts scripts;
  httplib::Server server;
  ListenExclusively(server);
  // httplib takes ownership of the pool returned here and deletes it itself.
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  // An idle connection gives its worker back after two seconds, which also shortens the wait at
  // shutdown.
  server.set_keep_alive_timeout(2);
  server.set_payload_max_length(kMaxBodyBytes);
  AddControlRoutes(server, store, log, scripts);
  ApiRouter router(server, log, scripts, stopping);
  AddAuthRoutes(router, store);
  AddAnalyticsRoutes(router, store);
  AddCatalogRoutes(router, store);
  AddConfigRoutes(router, store);
  AddOrderRoutes(router, store);
  AddReferralRoutes(router, store);
  AddRedeemRoutes(router, store);
  AddDeviceRoutes(router, store);
  AddWebsiteRoutes(router, store);
  // httplib takes the first registered handler that matches, so the fallbacks must come after all
  // other routes.
  router.AddFallbacks();

  ProbeServer probe(*certificates);
  if (!probe.valid()) return Fail("cannot set up TLS for the probe endpoint");
  // Both ports are bound before any thread starts, so a port that is taken can end the program
  // with a plain return and nothing to join.
  int port = BindApi(server, options->port);
  if (port <= 0) return Fail("cannot listen on 127.0.0.1:" + std::to_string(options->port));
  int probe_port = probe.Bind(options->probe_port);
  if (probe_port <= 0)
    return Fail("cannot listen on 127.0.0.1:" + std::to_string(options->probe_port));
  // Only a server that holds its ports replaces the CA file: a second start on the same ports
  // must not swap the CA under the server that is running.
  bool made_temp_dir = false;
  auto ca_file = WriteCaFile(options->ca_dir, certificates->ca_pem, made_temp_dir, error);
  if (!ca_file) return Fail(error);

  // listen_after_bind blocks until the server is stopped, so each server gets a thread and main
  // stays free to wait for the signal.
  std::thread api_thread([&server] { server.listen_after_bind(); });
  std::thread probe_thread([&probe] { probe.ListenAfterBind(); });
  // A stop before both accept loops run would be lost, so the ready line waits for them.
  while (!server.is_running() || !probe.running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // Prints the ports really bound, which is how a caller learns them after asking for port 0.
  std::printf("ready base=http://127.0.0.1:%d probe=https://127.0.0.1:%d ca=%s\n", port, probe_port,
              ca_file->c_str());
  // Output to a pipe is buffered, and the program waits right after this, so without the flush a
  // parent process would not see the line.
  std::fflush(stdout);

  int received = 0;
  // A signal that arrived during start-up was blocked and stayed pending, so this returns at once
  // in that case.
  sigwait(&stop_signals, &received);

  // The router shares this flag, since an atomic cannot be copied. It is raised first so that it
  // already reads true when the servers are told to stop.
  stopping = true;
  server.stop();
  probe.Stop();
  // Both threads use objects on this stack, so they must end before main returns; destroying a
  // thread that is still joinable would also terminate the program.
  api_thread.join();
  probe_thread.join();
  if (made_temp_dir) {
    std::error_code ignored;
    std::filesystem::remove_all(ca_file->parent_path(), ignored);
  }
  return 0;
}
