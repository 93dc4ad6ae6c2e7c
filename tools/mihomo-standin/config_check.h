#pragma once

#include <string>

namespace ferrowyn::standin {

// What the stand-in takes from a valid mihomo.yaml.
struct StandinConfig {
  int mixed_port = 0;
  bool tun = false;             // the tun section is present
  bool global_routing = false;  // the single rule MATCH,PROXY
};

struct ConfigCheckResult {
  bool ok = false;
  std::string reason;  // one line saying what is wrong; empty when ok
  StandinConfig config;
};

// Accepts exactly the layout the client writes (both routing modes, with or without the tun
// section): the keys in their order, their values and types, one VLESS outbound named PROXY with
// reality-opts, and the rule list of the routing mode ending in MATCH,PROXY.
ConfigCheckResult CheckConfigFile(const std::string& path);

}  // namespace ferrowyn::standin
