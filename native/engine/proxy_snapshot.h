#pragma once

#include <cstdint>
#include <string>

namespace ferrowyn {

// The user's own proxy values from before the first apply. A value that did not exist, or had
// another type, has its flag false and a zero number or empty text.
struct ProxySnapshot {
  bool has_proxy_enable = false;
  uint32_t proxy_enable = 0;
  bool has_proxy_server = false;
  std::string proxy_server;
  bool has_auto_config_url = false;
  std::string auto_config_url;

  bool operator==(const ProxySnapshot&) const = default;
};

}  // namespace ferrowyn
