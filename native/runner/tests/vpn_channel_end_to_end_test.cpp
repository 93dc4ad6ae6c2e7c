// System-proxy connects through the encoded channel, with the real mihomo stand-in, the dev
// server's HTTPS probe endpoint, real files and the file-backed Internet Settings.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "native/engine/proxy_journal_format.h"
#include "native/engine/vpn_runtime.h"
#include "native/platform/fakes/fake_known_folders.h"
#include "native/platform/fakes/fake_process_env.h"
#include "native/platform/fakes/fake_service_manager.h"
#include "native/platform/linux/user_settings_store_linux.h"
#include "native/platform/tests/free_loopback_port.h"
#include "native/platform/tests/proc_scan.h"
#include "native/platform/tests/temp_folder.h"
#include "native/runner/tests/vpn_channel_test_support.h"
#include "native/runner/vpn_channel_handler.h"
#include "tools/provider-devserver/testing/devserver_process.h"

namespace ferrowyn {
namespace {

namespace fs = std::filesystem;
using devserver_testing::DevServerProcess;
using testing_support::Outcome;
using testing_support::UiEnd;

constexpr char kKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr char kUserProxy[] = "corp-proxy:8080";

using proc_scan::ProcessAlive;
using proc_scan::ProcessesNaming;

// SetUp prepares the folders, the proxy settings and the probe but leaves the runtime to Start,
// which each test calls itself. That lets a test put files in place before the runtime is built.
class VpnChannelEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << server_.error();
    env_.SetVariable("LOCALAPPDATA", root_ + "/local");
    // The runner finds mihomo in its own program folder: the stand-in's.
    env_.SetExecutablePath((fs::path(MIHOMO_STANDIN_PATH).parent_path() / "oarlight").string());
    known_folders_.SetProgramFiles(root_ + "/pf");
    known_folders_.SetProgramData(root_ + "/pd");
    store_ = std::make_unique<LinuxUserSettingsStore>(root_ + "/registry");
    // The proxy starts switched off but with a server text present, so a restore has two values to
    // bring back: the 0 and the text.
    ASSERT_TRUE(store_->WriteDword(kKey, "ProxyEnable", 0));
    ASSERT_TRUE(store_->WriteString(kKey, "ProxyServer", kUserProxy));
    settings_.preferred_local_port = testing::FreeLoopbackPort();
    ASSERT_NE(settings_.preferred_local_port, 0u);
    // The exit probe goes to the dev server on loopback, checked against that server's own CA
    // file, so a connect needs no outside host for it.
    settings_.exit_probe = ExitProbeSettings{
        "127.0.0.1", static_cast<uint16_t>(server_.probe_port()), server_.ca_file()};
  }

  // The handler was built on the runtime, so it goes first.
  void TearDown() override {
    handler_.reset();
    runtime_.reset();
  }

  // The settings are handed over here; a change to settings_ after this call is not part of what
  // the runtime was built with.
  void Start() {
    runtime_ = std::make_unique<VpnRuntime>(EngineRole::kRunner,
                                            VpnRuntimePlatform{.services = services_,
                                                               .user_settings = *store_,
                                                               .known_folders = known_folders_,
                                                               .env = env_},
                                            settings_);
    handler_ = std::make_unique<VpnChannelHandler>(*runtime_);
    handler_->Register(ui_.platform_end());
  }

  // Sends the call, then ticks the handler until the answer is in. A missing answer is a non-fatal
  // failure, so the outcome still comes back and callers check its kind or value themselves.
  std::shared_ptr<Outcome> Run(const std::string& method,
                               const EncodableValue& arguments = EncodableValue()) {
    std::shared_ptr<Outcome> outcome = ui_.Call(method, arguments);
    EXPECT_TRUE(ui_.TickUntil(*handler_, [&] { return outcome->answered(); }));
    return outcome;
  }

  std::shared_ptr<Outcome> Connect() {
    return Run("connectReality",
               EncodableValue(EncodableMap{{"address", "exit.example.net"},
                                           {"port", int32_t{443}},
                                           {"uuid", "5a2f7c1e-0b9d-4e8a-9c3f-1d2e3f4a5b6c"},
                                           {"sni", "www.example.com"},
                                           {"public_key", "PuBkEy"},
                                           {"capture_mode", "systemProxy"}}));
  }

  // Both values must be as SetUp wrote them; a cleared flag with the engine's proxy text left
  // behind does not count.
  bool UserProxyBack() {
    return store_->ReadDword(kKey, "ProxyEnable") == 0u &&
           store_->ReadString(kKey, "ProxyServer") == kUserProxy;
  }

  // Follows from the LOCALAPPDATA that SetUp sets; the two must change together.
  std::string RuntimeFolder() const { return root_ + "/local/Ferrowyn/runtime"; }
  std::string ConfigPath() const { return RuntimeFolder() + "/mihomo.yaml"; }
  std::string JournalPath() const { return RuntimeFolder() + "/proxy.snapshot"; }

  DevServerProcess server_;
  ferrowyn::testing::TempFolder folder_;
  // Initialized from folder_, so it must stay declared after it.
  const std::string root_ = folder_.path();
  FakeProcessEnv env_;
  FakeKnownFolders known_folders_;
  FakeServiceManager services_;
  // Declared before runtime_, which is given *store_, so the store is destroyed after it.
  std::unique_ptr<LinuxUserSettingsStore> store_;
  VpnRuntimeSettings settings_;
  UiEnd ui_;
  std::unique_ptr<VpnRuntime> runtime_;
  std::unique_ptr<VpnChannelHandler> handler_;
};

TEST_F(VpnChannelEndToEndTest, ConnectThenDisconnectThroughTheChannel) {
  Start();
  EXPECT_EQ(ui_.State(), "idle");

  const std::shared_ptr<Outcome> connect = Connect();
  // The text after the assertion is evaluated only when it fails; std::get then throws unless the
  // details hold a string.
  ASSERT_EQ(connect->kind, Outcome::Kind::kSuccess)
      << connect->code << ": " << connect->message << " ("
      << std::get<std::string>(connect->details) << ")";
  EXPECT_EQ(ui_.State(), "connected");
  EXPECT_EQ(store_->ReadDword(kKey, "ProxyEnable"), 1u);
  // The expected text is built from the preferred port, so this also shows that the connect used
  // that port and no other.
  EXPECT_EQ(store_->ReadString(kKey, "ProxyServer"),
            AppliedProxyString(settings_.preferred_local_port));
  EXPECT_TRUE(fs::exists(JournalPath()));
  EXPECT_TRUE(fs::exists(ConfigPath()));
  // The path lies in this test's own temporary folder, so processes of other runs are not counted.
  EXPECT_EQ(ProcessesNaming(ConfigPath()).size(), 1u);

  const std::shared_ptr<Outcome> health = Run("checkTunnelHealth");
  EXPECT_EQ(health->value, EncodableValue(true));

  const std::shared_ptr<Outcome> disconnect = Run("disconnectTunnel");
  EXPECT_EQ(disconnect->kind, Outcome::Kind::kSuccess);
  EXPECT_EQ(ui_.State(), "idle");
  // A disconnect has to undo everything checked above: the proxy values, the process, the config
  // and the journal.
  EXPECT_TRUE(UserProxyBack());
  EXPECT_TRUE(ProcessesNaming(ConfigPath()).empty());
  EXPECT_FALSE(fs::exists(ConfigPath()));
  EXPECT_FALSE(fs::exists(JournalPath()));
}

TEST_F(VpnChannelEndToEndTest, MihomoKilledFromOutsideIsNoticedByTheNextStateQuery) {
  Start();
  ASSERT_EQ(Connect()->kind, Outcome::Kind::kSuccess);
  const std::vector<uint32_t> mihomo = ProcessesNaming(ConfigPath());
  ASSERT_EQ(mihomo.size(), 1u);
  const uint32_t pid = mihomo[0];
  ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGKILL), 0);
  // kill returns before the process has ended. Waiting up to 10 s for it to go keeps the state
  // query below from meeting a process that is still alive.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ProcessAlive(pid) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  ASSERT_FALSE(ProcessAlive(pid));

  // By the time the query has answered "error", the user's proxy is back and the journal is gone,
  // with no disconnect in between.
  EXPECT_EQ(ui_.State(), "error");
  EXPECT_TRUE(UserProxyBack());
  EXPECT_FALSE(fs::exists(JournalPath()));

  EXPECT_EQ(Run("checkTunnelHealth")->value, EncodableValue(false));
  // A disconnect also succeeds from the error state; after it the config file is gone and the
  // state is idle again.
  EXPECT_EQ(Run("disconnectTunnel")->kind, Outcome::Kind::kSuccess);
  EXPECT_FALSE(fs::exists(ConfigPath()));
  EXPECT_EQ(ui_.State(), "idle");
}

TEST_F(VpnChannelEndToEndTest, AnInvalidJournalBlocksConnectsUntilRemoved) {
  fs::create_directories(RuntimeFolder());
  // Written before Start, so the runtime meets the bad journal from its beginning. The temporary
  // stream closes at the end of the statement, which puts the text on disk in time.
  std::ofstream(JournalPath()) << "garbage\n";
  Start();
  EXPECT_EQ(ui_.State(), "error");

  const std::shared_ptr<Outcome> blocked = Connect();
  EXPECT_EQ(blocked->code, "proxy_journal_invalid");
  EXPECT_EQ(blocked->details, EncodableValue(std::string()));
  // Searches for the whole folder, not just the config path, so a process started with another
  // file from it would show up too.
  EXPECT_TRUE(ProcessesNaming(RuntimeFolder()).empty());
  EXPECT_TRUE(UserProxyBack());
  // The refused connect leaves the bad journal where it was.
  EXPECT_TRUE(fs::exists(JournalPath()));

  // The same runtime goes on without a new Start: once the file is gone, the next connect
  // succeeds.
  fs::remove(JournalPath());
  EXPECT_EQ(Connect()->kind, Outcome::Kind::kSuccess);
  EXPECT_EQ(ui_.State(), "connected");
  EXPECT_EQ(Run("disconnectTunnel")->kind, Outcome::Kind::kSuccess);
  EXPECT_TRUE(UserProxyBack());
}

}  // namespace
}  // namespace ferrowyn
