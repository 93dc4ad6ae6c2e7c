#pragma once

#include <array>
#include <string_view>

#include "native/engine/connection_profile.h"
#include "native/engine/mihomo_config_settings.h"

namespace ferrowyn::testing_support {

// The suffix table and resolver the mihomo.yaml golden files were written for; kept here so the
// goldens do not depend on how the build is configured.
inline constexpr std::array<std::string_view, 31> kGoldenSuffixes = {
    "google.com",
    "google.com.hk",
    "google.com.tw",
    "google.co.jp",
    "google.co.uk",
    "google.de",
    "google.fr",
    "google.ca",
    "google.com.sg",
    "googleapis.com",
    "gstatic.com",
    "googleusercontent.com",
    "googlevideo.com",
    "youtube.com",
    "youtu.be",
    "ytimg.com",
    "ggpht.com",
    "youtube-nocookie.com",
    "googletagmanager.com",
    "google-analytics.com",
    "doubleclick.net",
    "googlesyndication.com",
    "googleadservices.com",
    "gmail.com",
    "gvt1.com",
    "gvt2.com",
    "withgoogle.com",
    "googlesource.com",
    "blogspot.com",
    "appspot.com",
    "recaptcha.net",
};
inline const MihomoConfigSettings kGoldenSettings{kGoldenSuffixes, "https://dns.google/dns-query"};

// The global, system-proxy profile the golden files were written for.
inline ConnectionProfile GlobalProfile() {
  ConnectionProfile p;
  p.address = "vpn.example.net";
  p.port = 443;
  p.uuid = "5a2f7c1e-0b9d-4e8a-9c3f-1d2e3f4a5b6c";
  p.network = "tcp";
  p.sni = "www.example.com";
  p.public_key = "PuBkEy_base64-ish";
  p.fingerprint = "chrome";
  p.routing_mode = vpn_channel::RoutingMode::kGlobal;
  p.capture_mode = vpn_channel::CaptureMode::kSystemProxy;
  return p;
}

}  // namespace ferrowyn::testing_support
