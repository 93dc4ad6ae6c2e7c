/*
 * Compares a configuration file with the layouts it accepts, down to key order, quoting and fixed
 * values. CheckConfigFile loads the file and passes its single document to ConfigChecker, which
 * stops at the first mismatch. The order of the section checks matters, because earlier ones leave
 * facts for later ones: CheckRoot records whether there is a tun section before CheckDns picks the
 * enhanced mode, and the DNS checks record the routing mode and the suffixes from which CheckRules
 * builds its list. The Expect helpers set the reason and return false, so they chain with || and
 * &&.
 */
#include "tools/mihomo-standin/config_check.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace ferrowyn::standin {
namespace {

// The part after "#" is the outbound name that CheckProxies requires.
constexpr std::string_view kDohSuffix = "/dns-query#PROXY";
// Counts the "+." entries only; the policy map holds one more, geosite:cn, which makes 32.
constexpr int kSmartSuffixCount = 31;

// Empty text passes, since all_of is true for an empty range, so the caller has to check the
// length as well.
bool IsLowerHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A bare lower-case domain suffix: 8 to 21 letters, digits, hyphens and dots, no leading dot.
bool IsDomainSuffix(std::string_view text) {
  // The size test comes first, so front() is not reached with empty text. "name.test" passes with
  // 9 characters, while "a.test" fails with 6.
  if (text.size() < 8 || text.size() > 21 || text.front() == '.') {
    return false;
  }
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
  });
}

// Walks one parsed document; the first failed expectation is kept as the reason.
class ConfigChecker {
 public:
  // Use a checker for one document only: suffixes_ and the other fields are not cleared between
  // calls. After a failure config holds whatever was recorded before the mismatch, so look at ok
  // first.
  ConfigCheckResult Check(const YAML::Node& root) {
    ConfigCheckResult result;
    result.ok = CheckRoot(root);
    result.reason = reason_;
    result.config = config_;
    return result;
  }

 private:
  // Returns false so that a check can end with "return Fail(...)". The root has an empty path and
  // appears as "document" in the message.
  bool Fail(const std::string& path, const std::string& what) {
    reason_ = (path.empty() ? std::string("document") : path) + ": " + what;
    return false;
  }

  // Joining "tun" and "stack" gives "tun.stack"; an empty path adds no leading dot.
  static std::string Join(const std::string& path, const std::string& key) {
    return path.empty() ? key : path + "." + key;
  }

  // The map's keys, in document order, must be exactly `keys`.
  bool ExpectKeys(const YAML::Node& node, const std::string& path,
                  const std::vector<std::string>& keys) {
    if (!node.IsMap()) {
      return Fail(path, "expected a mapping");
    }
    // index moves through the expected keys in step with the map, so a swapped or extra key fails
    // at its own position. With a, b expected, the map a, c stops at c, and a map holding only a
    // reports b as missing.
    size_t index = 0;
    for (auto it = node.begin(); it != node.end(); ++it, ++index) {
      if (!it->first.IsScalar()) {
        return Fail(path, "expected text keys");
      }
      const std::string& key = it->first.Scalar();
      if (index >= keys.size()) {
        return Fail(path, "unexpected key \"" + key + "\"");
      }
      if (key != keys[index]) {
        return Fail(path, "expected key \"" + keys[index] + "\", found \"" + key + "\"");
      }
    }
    if (index < keys.size()) {
      return Fail(path, "missing key \"" + keys[index] + "\"");
    }
    return true;
  }

  // An unquoted scalar with exactly this text.
  bool ExpectPlain(const YAML::Node& node, const std::string& path, std::string_view text) {
    // yaml-cpp tags an untagged plain scalar "?" and a quoted one "!". The text alone would not
    // tell true from "true".
    if (!node.IsScalar() || node.Tag() != "?") {
      return Fail(path, "expected the plain value " + std::string(text));
    }
    if (node.Scalar() != text) {
      return Fail(path, "expected " + std::string(text) + ", found " + node.Scalar());
    }
    return true;
  }

  // A quoted string, which is how the client writes every variable text.
  bool ExpectQuoted(const YAML::Node& node, const std::string& path, bool allow_empty,
                    std::string* value = nullptr) {
    if (!node.IsScalar() || node.Tag() != "!") {
      return Fail(path, "expected a quoted string");
    }
    if (!allow_empty && node.Scalar().empty()) {
      return Fail(path, "must not be empty");
    }
    // The text is handed out only after both checks have passed; a null pointer means the caller
    // wants just the check.
    if (value != nullptr) {
      *value = node.Scalar();
    }
    return true;
  }

  // A plain decimal port from 1 to 65535.
  bool ExpectPort(const YAML::Node& node, const std::string& path, int* port) {
    if (!node.IsScalar() || node.Tag() != "?") {
      return Fail(path, "expected a port number");
    }
    const std::string& text = node.Scalar();
    // These tests keep std::stoi from throwing: the text is one to five digits, so 99999 is the
    // largest value it sees. Refusing a leading zero rules out 0 itself as well as forms such as
    // 080.
    if (text.empty() || text.size() > 5 || text.front() == '0' ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return Fail(path, "expected a port number, found " + text);
    }
    const int value = std::stoi(text);
    if (value > 65535) {
      return Fail(path, "port out of range: " + text);
    }
    *port = value;
    return true;
  }

  // A sequence of unquoted scalars with exactly these texts.
  bool ExpectPlainList(const YAML::Node& node, const std::string& path,
                       const std::vector<std::string>& items) {
    if (!node.IsSequence()) {
      return Fail(path, "expected a list");
    }
    // Comparing the sizes first keeps node[i] inside the list and reports a missing or extra item
    // as a count, not as a wrong value.
    if (node.size() != items.size()) {
      return Fail(path, "expected " + std::to_string(items.size()) + " items, found " +
                            std::to_string(node.size()));
    }
    for (size_t i = 0; i < items.size(); ++i) {
      if (!ExpectPlain(node[i], path + "[" + std::to_string(i) + "]", items[i])) {
        return false;
      }
    }
    return true;
  }

  bool CheckRoot(const YAML::Node& root) {
    // IsMap comes first because looking up a key in a scalar makes yaml-cpp throw; this way
    // ExpectKeys reports the wrong type. The lookup is on a const node and adds no key to the map.
    const bool tun = root.IsMap() && root["tun"].IsDefined();
    std::vector<std::string> keys = {"mixed-port",          "allow-lan", "bind-address",
                                     "geodata-mode",        "external-controller",
                                     "secret",              "mode",      "ipv6"};
    if (tun) {
      // The tun key belongs between ipv6 and dns, so it is added before the remaining keys.
      keys.push_back("tun");
    }
    keys.insert(keys.end(), {"dns", "sniffer", "proxies", "rules"});
    // With the keys settled here, the lookups below find a node for each name.
    if (!ExpectKeys(root, "", keys)) {
      return false;
    }
    config_.tun = tun;

    std::string secret;
    if (!ExpectPort(root["mixed-port"], "mixed-port", &config_.mixed_port) ||
        !ExpectPlain(root["allow-lan"], "allow-lan", "false") ||
        !ExpectPlain(root["bind-address"], "bind-address", "127.0.0.1") ||
        !ExpectPlain(root["geodata-mode"], "geodata-mode", "true") ||
        !ExpectPlain(root["external-controller"], "external-controller", "127.0.0.1:0") ||
        !ExpectQuoted(root["secret"], "secret", false, &secret)) {
      return false;
    }
    if (secret.size() != 32 || !IsLowerHex(secret)) {
      // The message gives the expected form without repeating the secret that was found.
      return Fail("secret", "expected 32 lower-case hexadecimal characters");
    }
    if (!ExpectPlain(root["mode"], "mode", "rule") || !ExpectPlain(root["ipv6"], "ipv6", "true")) {
      return false;
    }
    // CheckDns has to run before CheckRules, which reads the routing mode and suffixes it records.
    // Without a tun section the first term is true and CheckTun is skipped.
    return (!tun || CheckTun(root["tun"])) && CheckDns(root["dns"]) &&
           CheckSniffer(root["sniffer"]) && CheckProxies(root["proxies"]) &&
           CheckRules(root["rules"]);
  }

  // The values are all fixed, so the section carries no setting beyond its presence. ExpectKeys
  // leads the chain so that the later lookups have a mapping with these keys.
  bool CheckTun(const YAML::Node& tun) {
    return ExpectKeys(tun, "tun",
                      {"enable", "device", "stack", "auto-route", "auto-detect-interface",
                       "strict-route", "dns-hijack"}) &&
           ExpectPlain(tun["enable"], "tun.enable", "true") &&
           ExpectPlain(tun["device"], "tun.device", "Ferrowyn") &&
           ExpectPlain(tun["stack"], "tun.stack", "mixed") &&
           ExpectPlain(tun["auto-route"], "tun.auto-route", "true") &&
           ExpectPlain(tun["auto-detect-interface"], "tun.auto-detect-interface", "true") &&
           ExpectPlain(tun["strict-route"], "tun.strict-route", "true") &&
           ExpectPlainList(tun["dns-hijack"], "tun.dns-hijack", {"any:53"});
  }

  bool CheckDns(const YAML::Node& dns) {
    const std::vector<std::string> common = {"enable",
                                             "ipv6",
                                             "enhanced-mode",
                                             "fake-ip-range",
                                             "respect-rules",
                                             "default-nameserver",
                                             "proxy-server-nameserver",
                                             "nameserver"};
    // The smart layout adds the direct resolvers and the per-domain policy.
    const bool smart = dns.IsMap() && dns["direct-nameserver"].IsDefined();
    // direct-nameserver alone decides the layout. Once it is there the other two smart keys are
    // required, and without it either of them is an unexpected key.
    std::vector<std::string> keys = common;
    if (smart) {
      keys.insert(keys.end(),
                  {"direct-nameserver", "direct-nameserver-follow-policy", "nameserver-policy"});
    }
    if (!ExpectKeys(dns, "dns", keys)) {
      return false;
    }
    // The routing mode is inferred from the DNS layout, and CheckRules then holds the rule list to
    // the same mode.
    config_.global_routing = !smart;

    const std::vector<std::string> plain_resolvers = {"223.5.5.5", "119.29.29.29"};
    // The enhanced mode is the one value here that depends on another section: fake-ip with a tun
    // section, redir-host without.
    if (!ExpectPlain(dns["enable"], "dns.enable", "true") ||
        !ExpectPlain(dns["ipv6"], "dns.ipv6", "true") ||
        !ExpectPlain(dns["enhanced-mode"], "dns.enhanced-mode",
                     config_.tun ? "fake-ip" : "redir-host") ||
        !ExpectPlain(dns["fake-ip-range"], "dns.fake-ip-range", "198.18.0.1/16") ||
        !ExpectPlain(dns["respect-rules"], "dns.respect-rules", "true") ||
        !ExpectPlainList(dns["default-nameserver"], "dns.default-nameserver", plain_resolvers) ||
        !ExpectPlainList(dns["proxy-server-nameserver"], "dns.proxy-server-nameserver",
                         plain_resolvers)) {
      return false;
    }

    const YAML::Node nameserver = dns["nameserver"];
    if (!nameserver.IsSequence() || nameserver.size() != 1 || !nameserver[0].IsScalar() ||
        nameserver[0].Tag() != "?") {
      return Fail("dns.nameserver", "expected one DNS-over-HTTPS resolver");
    }
    // Kept in a member because CheckSmartDns requires this same resolver for each domain entry.
    // The view below points into doh_, so the string must not change while the view is in use.
    doh_ = nameserver[0].Scalar();
    const std::string_view doh = doh_;
    // The prefix has 8 characters and the suffix 16, so the text needs at least 25, which leaves
    // one for the host. The size test precedes the subtraction, which would wrap around for a
    // shorter text. A slash at position 8 would mean an empty host.
    if (doh.substr(0, 8) != "https://" || doh.size() <= 8 + kDohSuffix.size() ||
        doh.substr(doh.size() - kDohSuffix.size()) != kDohSuffix || doh[8] == '/' ||
        doh.find(' ') != std::string_view::npos) {
      return Fail("dns.nameserver[0]", "expected https://HOST/dns-query#PROXY, found " + doh_);
    }
    return !smart || CheckSmartDns(dns);
  }

  bool CheckSmartDns(const YAML::Node& dns) {
    const std::vector<std::string> direct = {"223.5.5.5#DIRECT", "119.29.29.29#DIRECT"};
    if (!ExpectPlainList(dns["direct-nameserver"], "dns.direct-nameserver", direct) ||
        !ExpectPlain(dns["direct-nameserver-follow-policy"], "dns.direct-nameserver-follow-policy",
                     "true")) {
      return false;
    }
    const YAML::Node policy = dns["nameserver-policy"];
    const std::string path = "dns.nameserver-policy";
    if (!policy.IsMap() || policy.size() != kSmartSuffixCount + 1) {
      return Fail(path, "expected " + std::to_string(kSmartSuffixCount) +
                            " domain entries and the geosite:cn entry");
    }
    // The size is known to be 32, so after 31 steps the iterator still stands on a valid entry,
    // the one for geosite:cn. That entry must therefore be the last in the map.
    auto it = policy.begin();
    for (int i = 0; i < kSmartSuffixCount; ++i, ++it) {
      std::string key;
      if (!ExpectQuoted(it->first, path + " key " + std::to_string(i + 1), false, &key)) {
        return false;
      }
      // The second substr runs only when the key starts with "+.", so it cannot start past the
      // end. For "+.name.test" the part tested is "name.test".
      if (key.substr(0, 2) != "+." || !IsDomainSuffix(std::string_view(key).substr(2))) {
        return Fail(path, "expected \"+.\" and a domain suffix, found " + key);
      }
      // Stored without the "+." and in file order, because CheckRules expects one rule per suffix
      // in that order.
      suffixes_.push_back(key.substr(2));
      if (!ExpectPlainList(it->second, Join(path, key), {doh_})) {
        return false;
      }
    }
    // The loop has left the iterator on the last entry, which is key 32 in messages.
    if (!ExpectQuoted(it->first, path + " key " + std::to_string(kSmartSuffixCount + 1), false)) {
      return false;
    }
    if (it->first.Scalar() != "geosite:cn") {
      return Fail(path, "expected the key geosite:cn, found " + it->first.Scalar());
    }
    // Unlike the domain entries, this one must name the direct resolvers and not the one in doh_.
    return ExpectPlainList(it->second, Join(path, "geosite:cn"), direct);
  }

  bool CheckSniffer(const YAML::Node& sniffer) {
    if (!ExpectKeys(sniffer, "sniffer",
                    {"enable", "parse-pure-ip", "force-dns-mapping", "override-destination",
                     "sniff"}) ||
        !ExpectPlain(sniffer["enable"], "sniffer.enable", "true") ||
        !ExpectPlain(sniffer["parse-pure-ip"], "sniffer.parse-pure-ip", "true") ||
        !ExpectPlain(sniffer["force-dns-mapping"], "sniffer.force-dns-mapping", "true") ||
        !ExpectPlain(sniffer["override-destination"], "sniffer.override-destination", "false")) {
      return false;
    }
    const YAML::Node sniff = sniffer["sniff"];
    if (!ExpectKeys(sniff, "sniffer.sniff", {"HTTP", "TLS", "QUIC"})) {
      return false;
    }
    // Ports are compared as text, so the range must be written exactly as "8080-8880"; an
    // equivalent list of ports would fail.
    const std::vector<std::pair<std::string, std::vector<std::string>>> protocols = {
        {"HTTP", {"80", "8080-8880"}}, {"TLS", {"443", "8443"}}, {"QUIC", {"443", "8443"}}};
    for (const auto& [name, ports] : protocols) {
      const std::string path = "sniffer.sniff." + name;
      // The key check comes first, so the "ports" lookup is made only on a mapping that has it.
      if (!ExpectKeys(sniff[name], path, {"ports"}) ||
          !ExpectPlainList(sniff[name]["ports"], path + ".ports", ports)) {
        return false;
      }
    }
    return true;
  }

  bool CheckProxies(const YAML::Node& proxies) {
    if (!proxies.IsSequence() || proxies.size() != 1) {
      return Fail("proxies", "expected exactly one outbound");
    }
    const YAML::Node proxy = proxies[0];
    const std::string path = "proxies[0]";
    // flow is optional, but when present it must be the last key, after reality-opts, and must not
    // be empty.
    const bool flow = proxy.IsMap() && proxy["flow"].IsDefined();
    std::vector<std::string> keys = {"name", "type",       "udp",        "server",
                                     "port", "uuid",       "network",    "tls",
                                     "servername", "client-fingerprint", "reality-opts"};
    if (flow) {
      keys.push_back("flow");
    }
    // Needed only as a target for ExpectPort; the outbound's port does not go into the result.
    int port = 0;
    // For the quoted fields only the quoting and, where the flag is false, a non-empty text are
    // checked. An empty network or client-fingerprint passes, and a uuid is not tested for its
    // form.
    if (!ExpectKeys(proxy, path, keys) || !ExpectPlain(proxy["name"], path + ".name", "PROXY") ||
        !ExpectPlain(proxy["type"], path + ".type", "vless") ||
        !ExpectPlain(proxy["udp"], path + ".udp", "true") ||
        !ExpectQuoted(proxy["server"], path + ".server", false) ||
        !ExpectPort(proxy["port"], path + ".port", &port) ||
        !ExpectQuoted(proxy["uuid"], path + ".uuid", false) ||
        !ExpectQuoted(proxy["network"], path + ".network", true) ||
        !ExpectPlain(proxy["tls"], path + ".tls", "true") ||
        !ExpectQuoted(proxy["servername"], path + ".servername", false) ||
        !ExpectQuoted(proxy["client-fingerprint"], path + ".client-fingerprint", true)) {
      return false;
    }
    const YAML::Node reality = proxy["reality-opts"];
    const std::string reality_path = path + ".reality-opts";
    return ExpectKeys(reality, reality_path, {"public-key", "short-id"}) &&
           ExpectQuoted(reality["public-key"], reality_path + ".public-key", false) &&
           ExpectQuoted(reality["short-id"], reality_path + ".short-id", true) &&
           (!flow || ExpectQuoted(proxy["flow"], path + ".flow", false));
  }

  bool CheckRules(const YAML::Node& rules) {
    // The whole list is rebuilt and compared, so order counts. Smart routing gives 31 suffix
    // rules, three GEOIP and GEOSITE rules and the final MATCH, 35 in all; global routing leaves
    // just MATCH.
    std::vector<std::string> expected;
    if (!config_.global_routing) {
      for (const std::string& suffix : suffixes_) {
        expected.push_back("DOMAIN-SUFFIX," + suffix + ",PROXY");
      }
      expected.insert(expected.end(),
                      {"GEOIP,private,DIRECT", "GEOSITE,cn,DIRECT", "GEOIP,CN,DIRECT"});
    }
    expected.push_back("MATCH,PROXY");
    return ExpectPlainList(rules, "rules", expected);
  }

  // Stays empty unless a check fails, so a passing result carries no reason.
  std::string reason_;
  StandinConfig config_;
  std::string doh_;
  std::vector<std::string> suffixes_;
};

}  // namespace

ConfigCheckResult CheckConfigFile(const std::string& path) {
  // yaml-cpp reports unreadable files, syntax errors and misused nodes by throwing; keep that
  // inside.
  try {
    const std::vector<YAML::Node> documents = YAML::LoadAllFromFile(path);
    // An empty file yields no documents and one with several "---" parts yields more than one;
    // both are refused here, which also makes front() below valid.
    if (documents.size() != 1) {
      return {false, "expected exactly one YAML document", {}};
    }
    return ConfigChecker().Check(documents.front());
  } catch (const YAML::BadFile&) {
    // BadFile derives from YAML::Exception, so its handler has to stand before the general one to
    // be reached.
    return {false, "cannot read " + path, {}};
  } catch (const YAML::Exception& error) {
    return {false,
            "not valid YAML: " + error.msg + " at line " + std::to_string(error.mark.line + 1),
            {}};
  }
}

}  // namespace ferrowyn::standin
