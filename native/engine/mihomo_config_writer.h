#pragma once

#include <cstdint>
#include <string>

#include "native/engine/connection_profile.h"
#include "native/engine/mihomo_config_settings.h"
#include "native/platform/durable_file.h"

namespace ferrowyn {

// The outcome of one mihomo.yaml write.
struct ConfigWriteResult {
  bool ok = false;
  std::string path;     // the written file; empty on failure
  std::string code;     // snake_case error code; empty on success
  std::string message;  // English error message; empty on success
};

// Writes <runtime_dir>/mihomo.yaml for one connect: the mixed listener on 127.0.0.1:local_port,
// the controller guarded by the secret, DNS, the TUN adapter when the capture mode is "tun",
// sniffing, the one VLESS/REALITY outbound and the rules of the routing mode. Creates the folder
// and its parents. The file is replaced whole, so a shorter file never keeps a longer one's tail.
ConfigWriteResult WriteMihomoConfig(
    const ConnectionProfile& profile, const std::string& runtime_dir, const std::string& secret,
    int32_t local_port, DurableFile& files = SystemDurableFile(),
    const MihomoConfigSettings& settings = BuildMihomoConfigSettings());

}  // namespace ferrowyn
