// The UI's bridge and controller against the runner's real channel handler and engine, in one
// process: the mihomo stand-in, the dev server's profile issue and probe endpoint, and the
// file-backed Internet Settings in a temporary folder. Only bytes cross between the two ends.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTimer>
#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "native/channel/in_process_messenger_pair.h"
#include "native/engine/proxy_journal_format.h"
#include "native/engine/vpn_runtime.h"
#include "native/platform/fakes/fake_known_folders.h"
#include "native/platform/fakes/fake_process_env.h"
#include "native/platform/fakes/fake_service_manager.h"
#include "native/platform/linux/user_settings_store_linux.h"
#include "native/platform/tests/proc_scan.h"
#include "native/runner/vpn_channel_handler.h"
#include "tools/provider-devserver/testing/devserver_process.h"
#include "ui/core/device/installation_identity.h"
#include "ui/core/diagnostics/analytics.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_clock.h"
#include "ui/core/testing/fake_secure_store.h"
#include "ui/features/vpn/data/vpn_repository.h"
#include "ui/features/vpn/platform/vpn_platform.h"
#include "ui/features/vpn/presentation/vpn_controller.h"
#include "ui/features/vpn/tests/fake_runner.h"

namespace ferrowyn::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using devserver_testing::DevServerProcess;
using testing::pumpUntil;
using testing::runTask;

// The user settings that SetUp seeds and the helpers read back. The store keeps them in files
// under the temporary root, so the path serves as a name there and the desktop's own settings are
// not involved.
constexpr char kKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr char kUserProxy[] = "corp-proxy:8080";

// A plain HTTP GET of url through the HTTP proxy on 127.0.0.1:proxyPort; the status line of
// the answer, or "" when nothing came back.
std::string statusLineThroughProxy(uint16_t proxyPort, const std::string& url) {
  // Close-on-exec keeps this socket out of child processes, which would otherwise hold the
  // connection open after close().
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "";
  // The limit applies to a single recv, not to the whole exchange: a silent proxy ends the loop
  // after 5 s instead of hanging the test. The function blocks its thread, so no Qt task or timer
  // runs meanwhile.
  timeval timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(proxyPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    // A proxy takes the full URL in the request line, not just the path; that is how it learns
    // which server to contact.
    const std::string request =
        "GET " + url + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; the default SIGPIPE
    // would end the whole test process. A short send counts as failure, and the answer stays
    // empty.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(request.size())) {
      char buffer[512];
      ssize_t got = 0;
      // The status line may arrive split over several reads, so the search runs over the text
      // gathered so far. End of stream, an error or the timeout also ends the loop.
      while (answer.find("\r\n") == std::string::npos &&
             (got = recv(fd, buffer, sizeof buffer, 0)) > 0) {
        answer.append(buffer, static_cast<size_t>(got));
      }
    }
  }
  close(fd);
  // For "HTTP/1.1 200 OK" followed by a line break, find gives 15 and the first 15 characters are
  // returned. Without a line break find gives npos, and substr returns whatever was received.
  return answer.substr(0, answer.find("\r\n"));
}

// Holds both ends of the channel. The engine side is built from the platform fakes and registered
// on the pair's platform end; the UI side talks through the app end. Both are driven from the
// test's thread by the Qt event loop, so replies need a running loop to arrive.
class VpnConnectionIntegrationTest : public ::testing::Test {
 protected:
  // Builds the runner's side first, so that a handler is registered before the UI side can send a
  // call. A failed ASSERT leaves this method early and skips the test body, but TearDown still
  // runs on the half-built fixture.
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << server.error();
    std::string pattern = (fs::temp_directory_path() / "ferrowyn-ui-vpn-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why pattern is a writable string. The root is
    // set only after success, so TearDown cannot remove a folder that was not created here.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    // configPath() is built on this value; the two must change together, or the process scan would
    // look for the wrong file name.
    env.SetVariable("LOCALAPPDATA", root + "/local");
    // The runner finds mihomo in its own program folder: the stand-in's.
    env.SetExecutablePath((fs::path(MIHOMO_STANDIN_PATH).parent_path() / "oarlight").string());
    knownFolders.SetProgramFiles(root + "/pf");
    knownFolders.SetProgramData(root + "/pd");
    userSettings = std::make_unique<LinuxUserSettingsStore>(root + "/registry");
    // The user's settings must exist before the engine first applies its own, since they are what
    // the final check expects to find again.
    ASSERT_TRUE(userSettings->WriteDword(kKey, "ProxyEnable", 0));
    ASSERT_TRUE(userSettings->WriteString(kKey, "ProxyServer", kUserProxy));
    const OsResult<uint16_t> port = SystemLocalNetwork().LoopbackPort(0);
    ASSERT_TRUE(port.ok());
    // A port chosen at run time avoids a clash with a fixed number; the first connect is expected
    // to get exactly this one.
    settings.preferred_local_port = port.value();
    settings.exit_probe = ExitProbeSettings{"127.0.0.1", static_cast<uint16_t>(server.probe_port()),
                                            server.ca_file()};

    runtime = std::make_unique<VpnRuntime>(EngineRole::kRunner,
                                           VpnRuntimePlatform{.services = services,
                                                              .user_settings = *userSettings,
                                                              .known_folders = knownFolders,
                                                              .env = env},
                                           settings);
    handler = std::make_unique<VpnChannelHandler>(*runtime);
    handler->Register(&pair.platform_end());
    // The runner's window timer, faster: it sends the replies of finished tasks.
    QObject::connect(&windowTimer, &QTimer::timeout, [this] { handler->PollPendingResults(); });
    windowTimer.start(10);

    apiBaseUrl = QString::fromStdString(server.base_url());
    platform = createDefaultVpnPlatform(pair.app_end(), store);
    repository = std::make_unique<VpnRepository>(clock, apiBaseUrl);
    analytics = std::make_unique<Analytics>(store, identity, clock, apiBaseUrl, "0.1.0+1");
    controller = std::make_unique<VpnController>(signIn(), "HK", *platform, "香港", *repository,
                                                 identity, *analytics, clock);
  }

  // Takes things down from the user to the used: the controller goes before the runner it calls,
  // the timer stops before the handler its lambda dereferences, and the runtime goes before the
  // folder with its files. The error_code overload keeps a failed removal from throwing.
  void TearDown() override {
    controller.reset();
    windowTimer.stop();
    handler.reset();
    runtime.reset();
    std::error_code ignored;
    if (!root.empty()) fs::remove_all(root, ignored);
  }

  // Logs in directly at the dev server, outside the controller. Parsing runs with exceptions off,
  // so a reply that is not JSON becomes a discarded value and gives an empty token, as does one
  // without "data".
  QString signIn() {
    devserver_testing::HttpRequest login;
    login.method = "POST";
    login.target = "/api/v1/auth/login";
    login.headers["Content-Type"] = "application/json";
    login.body =
        R"({"email":"demo@ferrowyn.test","password":"FerrowynDemo1","device_id":"ui-vpn-test"})";
    const auto reply = server.Send(login);
    const auto json = nlohmann::json::parse(reply.body, nullptr, false);
    if (json.is_discarded() || !json.contains("data")) return QString();
    return QString::fromStdString(json["data"]["tokens"].value("access_token", ""));
  }

  // Also the key by which the test finds its mihomo process: the path contains the unique root, so
  // instances started by other runs do not match.
  std::string configPath() const { return root + "/local/Ferrowyn/runtime/mihomo.yaml"; }

  bool userProxyBack() const {
    return userSettings->ReadDword(kKey, "ProxyEnable") == 0u &&
           userSettings->ReadString(kKey, "ProxyServer") == kUserProxy;
  }

  // The port the emulated proxy settings point at, when they are on and in the engine's form.
  // A reconnect may get another port than the preferred one while the old one is still held.
  std::optional<uint16_t> appliedProxyPort() const {
    // Checks the prefix at position 0, reads the digits after it, then rebuilds the whole string
    // from the number and compares. The comparison is needed because atoi stops at the first
    // non-digit and would accept wrong text after the port.
    if (userSettings->ReadDword(kKey, "ProxyEnable") != 1u) return std::nullopt;
    const std::optional<std::string> applied = userSettings->ReadString(kKey, "ProxyServer");
    const std::string prefix = "http=127.0.0.1:";
    if (!applied || applied->rfind(prefix, 0) != 0) return std::nullopt;
    const int port = std::atoi(applied->c_str() + prefix.size());
    if (port < 1 || port > 65535 || *applied != AppliedProxyString(static_cast<uint32_t>(port)))
      return std::nullopt;
    return static_cast<uint16_t>(port);
  }

  // A request through the port the settings name reaches the local HTTP server.
  std::string throughAppliedProxy() const {
    // The text for a missing proxy differs from any status line, so a failed expectation shows
    // whether the settings or the request went wrong.
    const std::optional<uint16_t> port = appliedProxyPort();
    if (!port) return "no proxy applied";
    return statusLineThroughProxy(*port, server.base_url() + "/releases/windows/latest.json");
  }

  DevServerProcess server;
  std::string root;
  FakeProcessEnv env;
  FakeKnownFolders knownFolders;
  FakeServiceManager services;
  std::unique_ptr<LinuxUserSettingsStore> userSettings;
  VpnRuntimeSettings settings;
  InProcessMessengerPair pair{testing::qtEventLoopPoster()};
  std::unique_ptr<VpnRuntime> runtime;
  std::unique_ptr<VpnChannelHandler> handler;
  // Declared after the handler, so it is destroyed first even without TearDown; its callback uses
  // the handler.
  QTimer windowTimer;

  testing::FakeSecureStore store;
  // The controller's timers follow this clock, so its monitor ticks only when the test advances
  // it, while processes and sockets run in real time.
  testing::FakeClock clock;
  InstallationIdentity identity{store};
  QString apiBaseUrl;
  std::unique_ptr<WindowsVpnPlatform> platform;
  std::unique_ptr<VpnRepository> repository;
  std::unique_ptr<Analytics> analytics;
  std::unique_ptr<VpnController> controller;
};

TEST_F(VpnConnectionIntegrationTest, ConnectRecoverFromALostMihomoAndDisconnect) {
  runTask(controller->bootstrap());
  ASSERT_EQ(controller->state().tunnelState, TunnelState::idle);

  runTask(controller->connect());
  ASSERT_EQ(controller->state().tunnelState, TunnelState::connected)
      << (controller->state().error ? controller->state().error->message().toStdString() : "");
  EXPECT_EQ(appliedProxyPort(), settings.preferred_local_port);
  EXPECT_EQ(throughAppliedProxy(), "HTTP/1.1 200 OK");

  const std::vector<uint32_t> mihomo = proc_scan::ProcessesNaming(configPath());
  ASSERT_EQ(mihomo.size(), 1u);
  // SIGKILL cannot be caught, so the process gets no chance to restore settings or report its end;
  // the controller has to discover the loss itself.
  ASSERT_EQ(kill(static_cast<pid_t>(mihomo[0]), SIGKILL), 0);
  ASSERT_TRUE(pumpUntil([&] { return !proc_scan::ProcessAlive(mihomo[0]); }, 10s));

  // The next monitor tick finds the tunnel lost and reconnects with the same profile.
  clock.advance(VpnController::kMonitorPeriod);
  // Being connected is not enough here, because the state still says so from the first connect
  // until the loss is noticed. Exactly one process with a different pid proves that a new mihomo
  // was started.
  ASSERT_TRUE(pumpUntil(
      [&] {
        const std::vector<uint32_t> now = proc_scan::ProcessesNaming(configPath());
        return !controller->operationInFlight() &&
               controller->state().tunnelState == TunnelState::connected && now.size() == 1 &&
               now[0] != mihomo[0];
      },
      30s))
      << tunnelStateName(controller->state().tunnelState).toStdString();
  EXPECT_EQ(throughAppliedProxy(), "HTTP/1.1 200 OK");

  // Disconnect has to undo both effects of the second connect: the proxy settings go back to the
  // seeded values, and the process naming the config is gone.
  runTask(controller->disconnect());
  EXPECT_EQ(controller->state().tunnelState, TunnelState::idle);
  EXPECT_TRUE(userProxyBack());
  EXPECT_TRUE(proc_scan::ProcessesNaming(configPath()).empty());
}

}  // namespace
}  // namespace ferrowyn::ui
