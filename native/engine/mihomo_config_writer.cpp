/*
 * Renders the whole mihomo configuration in memory and hands it to the file layer in one write.
 * WriteMihomoConfig checks the port and creates the folder before rendering, so a bad port leaves
 * the disk untouched. The capture mode decides on the TUN section and the DNS mode, while the
 * routing mode decides on split DNS and the rules.
 */
#include "native/engine/mihomo_config_writer.h"

#include <string_view>
#include <vector>

#include "native/engine/mihomo_rules.h"
#include "native/engine/path_join.h"
#include "native/engine/yaml_quote.h"

namespace ferrowyn {
namespace {

constexpr std::string_view kPlainResolvers = "[223.5.5.5, 119.29.29.29]";
// The suffix after "#" names the outbound that carries the query, here DIRECT, so these lookups
// bypass the proxy.
constexpr std::string_view kDirectResolvers = "[223.5.5.5#DIRECT, 119.29.29.29#DIRECT]";

// Collects the text line by line. The indent is a count of spaces that must match the YAML
// nesting, the key brings its own ": " separator, and values are added unquoted, so callers quote
// what needs it.
class YamlLines {
 public:
  void Add(int indent, std::string_view text) {
    out_.append(static_cast<size_t>(indent), ' ');
    out_.append(text);
    out_.push_back('\n');
  }
  void Add(int indent, std::string_view key, std::string_view value) {
    out_.append(static_cast<size_t>(indent), ' ');
    out_.append(key);
    out_.append(value);
    out_.push_back('\n');
  }
  const std::string& text() const { return out_; }

 private:
  std::string out_;
};

std::string RenderMihomoConfig(const ConnectionProfile& profile, const std::string& secret,
                               int32_t local_port, const MihomoConfigSettings& settings) {
  const bool tun = profile.capture_mode == vpn_channel::CaptureMode::kTun;
  const bool global = profile.routing_mode == vpn_channel::RoutingMode::kGlobal;
  // PROXY must match the name of the outbound written under "proxies:" below.
  const std::string doh_via_proxy = std::string(settings.doh_resolver_url) + "#PROXY";

  YamlLines y;
  y.Add(0, "mixed-port: ", std::to_string(local_port));
  y.Add(0, "allow-lan: false");
  y.Add(0, "bind-address: 127.0.0.1");
  y.Add(0, "geodata-mode: true");
  // Port 0 lets the system pick a free port for the controller, on loopback only.
  y.Add(0, "external-controller: 127.0.0.1:0");
  y.Add(0, "secret: ", QuoteYamlString(secret));
  y.Add(0, "mode: rule");
  y.Add(0, "ipv6: true");
  if (tun) {
    y.Add(0, "tun:");
    y.Add(2, "enable: true");
    y.Add(2, "device: Ferrowyn");
    y.Add(2, "stack: mixed");
    y.Add(2, "auto-route: true");
    y.Add(2, "auto-detect-interface: true");
    y.Add(2, "strict-route: true");
    y.Add(2, "dns-hijack:");
    y.Add(4, "- any:53");
  }
  y.Add(0, "dns:");
  y.Add(2, "enable: true");
  y.Add(2, "ipv6: true");
  // In TUN mode mihomo answers lookups with placeholder addresses from the range below and maps
  // them back to names when traffic arrives; with redir-host that range plays no part.
  y.Add(2, "enhanced-mode: ", tun ? "fake-ip" : "redir-host");
  y.Add(2, "fake-ip-range: 198.18.0.1/16");
  y.Add(2, "respect-rules: true");
  y.Add(2, "default-nameserver: ", kPlainResolvers);
  // The main resolver is reached through PROXY, so the proxy server's own host name has to be
  // resolved by other means; otherwise each would wait for the other.
  y.Add(2, "proxy-server-nameserver: ", kPlainResolvers);
  y.Add(2, "nameserver:");
  y.Add(4, "- ", doh_via_proxy);
  // Outside global routing, DNS is split to match the rules: the listed suffixes are resolved
  // through the proxy, Chinese sites by the direct resolvers. Global routing skips this and leaves
  // ordinary lookups to the proxied resolver.
  if (!global) {
    y.Add(2, "direct-nameserver: ", kDirectResolvers);
    y.Add(2, "direct-nameserver-follow-policy: true");
    y.Add(2, "nameserver-policy:");
    for (std::string_view suffix : settings.smart_proxy_suffixes) {
      // A suffix "example.com" becomes the key "+.example.com", which covers the domain itself and
      // its subdomains.
      y.Add(4, QuoteYamlString("+." + std::string(suffix)), ": [" + doh_via_proxy + "]");
    }
    y.Add(4, "'geosite:cn': ", kDirectResolvers);
  }
  y.Add(0, "sniffer:");
  y.Add(2, "enable: true");
  y.Add(2, "parse-pure-ip: true");
  y.Add(2, "force-dns-mapping: true");
  y.Add(2, "override-destination: false");
  y.Add(2, "sniff:");
  y.Add(4, "HTTP:");
  y.Add(6, "ports: [80, 8080-8880]");
  y.Add(4, "TLS:");
  y.Add(6, "ports: [443, 8443]");
  y.Add(4, "QUIC:");
  y.Add(6, "ports: [443, 8443]");
  y.Add(0, "proxies:");
  y.Add(2, "- name: PROXY");
  y.Add(4, "type: vless");
  y.Add(4, "udp: true");
  y.Add(4, "server: ", QuoteYamlString(profile.address));
  y.Add(4, "port: ", std::to_string(profile.port));
  y.Add(4, "uuid: ", QuoteYamlString(profile.uuid));
  y.Add(4, "network: ", QuoteYamlString(profile.network));
  y.Add(4, "tls: true");
  y.Add(4, "servername: ", QuoteYamlString(profile.sni));
  y.Add(4, "client-fingerprint: ", QuoteYamlString(profile.fingerprint));
  y.Add(4, "reality-opts:");
  y.Add(6, "public-key: ", QuoteYamlString(profile.public_key));
  y.Add(6, "short-id: ", QuoteYamlString(profile.short_id));
  if (!profile.flow.empty()) y.Add(4, "flow: ", QuoteYamlString(profile.flow));
  y.Add(0, "rules:");
  // mihomo applies the first rule that matches, so the order from BuildMihomoRules must be kept.
  for (const std::string& rule : BuildMihomoRules(global, settings)) y.Add(2, "- ", rule);
  return y.text();
}

ConfigWriteResult Failure(const char* code, const char* message) {
  ConfigWriteResult result;
  result.code = code;
  result.message = message;
  return result;
}

// A write that got as far as the data (no space, an I/O error) failed in the flush; anything
// else means the file could not be opened or replaced.
bool IsFlushError(uint32_t error) {
  return error == win::kDiskFull || error == win::kHandleEof || error == win::kGenFailure;
}

}  // namespace

ConfigWriteResult WriteMihomoConfig(const ConnectionProfile& profile,
                                    const std::string& runtime_dir, const std::string& secret,
                                    int32_t local_port, DurableFile& files,
                                    const MihomoConfigSettings& settings) {
  if (local_port < 1 || local_port > 65535) {
    return Failure("invalid_proxy_port", "Invalid local proxy port.");
  }
  if (runtime_dir.empty() || !files.CreateDirectories(runtime_dir).ok()) {
    return Failure("runtime_dir_unavailable", "Unable to create runtime dir.");
  }
  const std::string path = JoinPath(runtime_dir, "mihomo.yaml");
  const std::string text = RenderMihomoConfig(profile, secret, local_port, settings);
  if (OsStatus written = files.Write(path, text); !written.ok()) {
    // Both cases share one code; only the message tells a failed flush from a file that could not
    // be opened or replaced.
    return IsFlushError(written.error())
               ? Failure("config_write_failed", "Unable to flush Mihomo config.")
               : Failure("config_write_failed", "Unable to write Mihomo config.");
  }
  ConfigWriteResult result;
  result.ok = true;
  result.path = path;
  return result;
}

}  // namespace ferrowyn
