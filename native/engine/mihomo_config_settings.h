#pragma once

#include <span>
#include <string_view>

namespace ferrowyn {

// What mihomo.yaml takes from the build: the DNS-over-HTTPS resolver reached through the proxy
// (https, path "/dns-query") and the ordered domain suffixes that smart routing sends through the
// proxy (31 in the shipped build). The views point at storage that outlives every write.
struct MihomoConfigSettings {
  std::span<const std::string_view> smart_proxy_suffixes;
  std::string_view doh_resolver_url;
};

// The build's settings (FERROWYN_SMART_PROXY_SUFFIXES and FERROWYN_DOH_RESOLVER_URL).
const MihomoConfigSettings& BuildMihomoConfigSettings();

}  // namespace ferrowyn
