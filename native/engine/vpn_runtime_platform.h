#pragma once

#include <cstdint>
#include <string>

#include "native/engine/exit_probe_settings.h"
#include "native/engine/mihomo_config_settings.h"
#include "native/engine/tun_protocol.h"
#include "native/platform/clock.h"
#include "native/platform/durable_file.h"
#include "native/platform/https_client.h"
#include "native/platform/known_folders.h"
#include "native/platform/local_network.h"
#include "native/platform/pipe_client.h"
#include "native/platform/process.h"
#include "native/platform/process_env.h"
#include "native/platform/secure_random.h"
#include "native/platform/service_manager.h"
#include "native/platform/user_settings_store.h"

namespace ferrowyn {

// The operating-system facilities the engine works through. Each must outlive the engine.
struct VpnRuntimePlatform {
  ServiceManager& services = SystemServiceManager();
  ProcessLauncher& launcher = SystemProcessLauncher();
  LocalNetwork& network = SystemLocalNetwork();
  HttpsClient& https = SystemHttpsClient();
  PipeClient& pipes = SystemPipeClient();
  Clock& clock = SystemClock();
  DurableFile& files = SystemDurableFile();
  UserSettingsStore& user_settings = SystemUserSettingsStore();
  KnownFolders& known_folders = SystemKnownFolders();
  ProcessEnv& env = SystemProcessEnv();
  SecureRandom& random = SystemSecureRandom();
};

// The port mihomo's mixed listener asks for first.
inline constexpr uint16_t kPreferredLocalPort = 17997;

// What the build fixes and tests may move: the listener's first-choice port, the exit probe's
// host, mihomo.yaml's resolver and suffixes, and the TUN pipe and service names.
struct VpnRuntimeSettings {
  uint16_t preferred_local_port = kPreferredLocalPort;
  ExitProbeSettings exit_probe = BuildExitProbeSettings();
  MihomoConfigSettings mihomo_config = BuildMihomoConfigSettings();
  std::string tun_pipe_name = std::string(kTunPipeName);
  std::string tun_service_name = std::string(kTunServiceName);
};

}  // namespace ferrowyn
