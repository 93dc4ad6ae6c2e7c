// The dry check ("-d DIR -t -f FILE") against hand-written configurations.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tools/mihomo-standin/tests/standin_test_support.h"

namespace ferrowyn::standin::testing {
namespace {

struct DryCheck {
  // -1 when the process did not end in time. The tests here expect 0 for an accepted
  // configuration, 1 for a refused one, and 2 for a wrong command line or switch value.
  int exit_code;
  std::string err;
};

// Runs the real program with the options in the one order a dry check allows and waits up to ten
// seconds. A process that is still running gives -1, which fails the caller's comparison of exit
// codes instead of crashing the test.
DryCheck RunDryCheck(const std::string& home, const std::string& config_path,
                     const std::map<std::string, std::string>& environment = {}) {
  ChildProcess process({StandinPath(), "-d", home, "-t", "-f", config_path}, environment);
  const std::optional<int> status = process.WaitExit(10000);
  // Values in braces are evaluated left to right and after the wait above, so the error text is
  // fetched only once the wait is over.
  return {status ? ExitCode(*status) : -1, process.Stderr()};
}

// The configuration goes into a fresh folder, while the home folder stays the shared one that has
// the geo files, so a refusal comes from the text and not from its surroundings. `dir` lives until
// RunDryCheck has returned, so the file is there for the whole run.
DryCheck CheckText(const std::string& yaml) {
  TempDir dir;
  return RunDryCheck(StandinHome(), dir.Write("mihomo.yaml", yaml));
}

// Replaces the one occurrence of `from`; a fixture edit that does not apply is a test fault.
std::string Edit(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  // The second search starts one character after the first hit, so overlapping repeats count as
  // well. ADD_FAILURE records the fault but does not leave the function: the unedited text goes
  // back and the calling test carries on with it.
  if (at == std::string::npos || text.find(from, at + 1) != std::string::npos) {
    ADD_FAILURE() << "edit target not found exactly once: " << from;
    return text;
  }
  return text.replace(at, from.size(), to);
}

// The acceptance test goes through all four. The broken cases start from smart_system_proxy and
// global_tun only, so a change to either of these two texts can also break the edits in that
// table.
const char* const kLayouts[] = {"smart_system_proxy.yaml", "smart_tun.yaml",
                                "global_system_proxy.yaml", "global_tun.yaml"};

TEST(DryCheckTest, AcceptsEveryLayoutTheClientWrites) {
  for (const char* layout : kLayouts) {
    SCOPED_TRACE(layout);
    // The fixture is checked unedited first, so a failure of the varied text below can be put down
    // to the edits.
    const std::string yaml = ReadFixture(layout);
    const DryCheck plain = CheckText(yaml);
    EXPECT_EQ(plain.exit_code, 0) << plain.err;

    // With a flow, an empty short-id, and a server that needed every kind of escape.
    std::string varied = Edit(yaml, "      short-id: \"6ba85179e30d4fc2\"\n",
                              "      short-id: \"\"\n    flow: \"xtls-rprx-vision\"\n");
    varied = Edit(varied, "server: \"vpn.example.net\"",
                  "server: \"a\\\"b\\\\c\\u000ad\\u007f\xC3\xA9\"");
    const DryCheck edited = CheckText(varied);
    EXPECT_EQ(edited.exit_code, 0) << edited.err;
  }
}

// One edit that turns an accepted fixture into one that must be refused.
struct BrokenCase {
  const char* name;
  const char* fixture;
  // Has to occur exactly once in the fixture, or Edit fails the test. An empty `to` deletes the
  // text.
  std::string from;
  std::string to;
  const char* reason;  // part of the one-line reason
};

TEST(DryCheckTest, RefusesBrokenConfigurationsWithOneLineReason) {
  // Values sit close to the limit where there is one: 65536 is one more than the largest port, and
  // the short secret has 16 hex digits instead of 32. Reasons name the path of the offending key,
  // with list entries counted from zero. Swapping the first two smart rules is therefore reported
  // at rules[0], the first place that differs, and so is a wrong final rule in global_tun, where
  // MATCH is the first rule.
  const std::vector<BrokenCase> cases = {
      {"port zero", "smart_system_proxy.yaml", "mixed-port: 7890", "mixed-port: 0", "mixed-port"},
      {"port too large", "smart_system_proxy.yaml", "mixed-port: 7890", "mixed-port: 65536",
       "mixed-port"},
      {"port quoted", "smart_system_proxy.yaml", "mixed-port: 7890", "mixed-port: \"7890\"",
       "mixed-port"},
      {"lan allowed", "smart_system_proxy.yaml", "allow-lan: false", "allow-lan: true",
       "allow-lan"},
      {"bound to any address", "smart_system_proxy.yaml", "bind-address: 127.0.0.1",
       "bind-address: 0.0.0.0", "bind-address"},
      {"geodata-mode missing", "smart_system_proxy.yaml", "geodata-mode: true\n", "",
       "geodata-mode"},
      {"controller on a fixed port", "smart_system_proxy.yaml",
       "external-controller: 127.0.0.1:0", "external-controller: 127.0.0.1:9090",
       "external-controller"},
      {"secret unquoted", "smart_system_proxy.yaml", "\"0123456789abcdef0123456789abcdef\"",
       "0123456789abcdef0123456789abcdef", "secret"},
      {"secret too short", "smart_system_proxy.yaml", "0123456789abcdef0123456789abcdef",
       "0123456789abcdef", "secret"},
      {"secret upper case", "smart_system_proxy.yaml", "0123456789abcdef0123456789abcdef",
       "0123456789ABCDEF0123456789ABCDEF", "secret"},
      {"keys out of order", "smart_system_proxy.yaml", "mode: rule\nipv6: true\n",
       "ipv6: true\nmode: rule\n", "expected key \"mode\""},
      {"unknown key", "smart_system_proxy.yaml", "mode: rule\n", "mode: rule\nlog-level: info\n",
       "log-level"},
      {"duplicated key", "smart_system_proxy.yaml", "mode: rule\n", "mode: rule\nmode: rule\n",
       "mode"},
      {"tun device in other case", "global_tun.yaml", "device: Ferrowyn", "device: ferrowyn",
       "tun.device"},
      {"tun without auto-route", "global_tun.yaml", "  auto-route: true\n", "", "tun"},
      {"tun with redir-host", "global_tun.yaml", "enhanced-mode: fake-ip",
       "enhanced-mode: redir-host", "dns.enhanced-mode"},
      {"system proxy with fake-ip", "smart_system_proxy.yaml", "enhanced-mode: redir-host",
       "enhanced-mode: fake-ip", "dns.enhanced-mode"},
      {"resolver not through PROXY", "global_tun.yaml",
       "    - https://cloudflare-dns.com/dns-query#PROXY\n",
       "    - https://cloudflare-dns.com/dns-query\n", "dns.nameserver"},
      {"resolver over plain http", "global_tun.yaml",
       "    - https://cloudflare-dns.com/dns-query#PROXY\n",
       "    - http://cloudflare-dns.com/dns-query#PROXY\n", "dns.nameserver"},
      {"policy entry missing", "smart_system_proxy.yaml",
       "    \"+.gmail.com\": [https://cloudflare-dns.com/dns-query#PROXY]\n", "",
       "dns.nameserver-policy"},
      {"policy key unquoted", "smart_system_proxy.yaml", "\"+.gmail.com\":", "+.gmail.com:",
       "dns.nameserver-policy"},
      {"policy key without +.", "smart_system_proxy.yaml", "\"+.gmail.com\":", "\"gmail.com\":",
       "dns.nameserver-policy"},
      {"geosite:cn policy missing", "smart_system_proxy.yaml",
       "    'geosite:cn': [223.5.5.5#DIRECT, 119.29.29.29#DIRECT]\n", "",
       "dns.nameserver-policy"},
      {"global dns with smart rules", "smart_system_proxy.yaml",
       "  direct-nameserver: [223.5.5.5#DIRECT, 119.29.29.29#DIRECT]\n", "",
       "dns"},
      {"sniffer overrides destination", "smart_system_proxy.yaml",
       "override-destination: false", "override-destination: true",
       "sniffer.override-destination"},
      {"sniffer ports changed", "global_tun.yaml", "ports: [80, 8080-8880]", "ports: [80]",
       "sniffer.sniff.HTTP.ports"},
      {"sniff section as text", "global_tun.yaml",
       "  sniff:\n    HTTP:\n      ports: [80, 8080-8880]\n    TLS:\n      ports: [443, 8443]\n"
       "    QUIC:\n      ports: [443, 8443]\n",
       "  sniff: all\n", "sniffer.sniff: expected a mapping"},
      {"outbound renamed", "global_tun.yaml", "- name: PROXY", "- name: proxy",
       "proxies[0].name"},
      {"outbound not vless", "global_tun.yaml", "type: vless", "type: vmess", "proxies[0].type"},
      {"second outbound", "global_tun.yaml", "rules:\n",
       "  - name: OTHER\n    type: direct\nrules:\n", "proxies"},
      {"reality-opts missing", "global_tun.yaml",
       "    reality-opts:\n      public-key: \"Xp3sF0c9kLmN2oPqRsTuVwXyZaBcDeFgHiJkLmNoPq0\"\n"
       "      short-id: \"6ba85179e30d4fc2\"\n",
       "", "reality-opts"},
      {"public key empty", "global_tun.yaml", "\"Xp3sF0c9kLmN2oPqRsTuVwXyZaBcDeFgHiJkLmNoPq0\"",
       "\"\"", "reality-opts.public-key"},
      {"short-id missing", "global_tun.yaml", "      short-id: \"6ba85179e30d4fc2\"\n", "",
       "short-id"},
      {"server empty", "global_tun.yaml", "server: \"vpn.example.net\"", "server: \"\"",
       "proxies[0].server"},
      {"uuid unquoted", "global_tun.yaml", "uuid: \"6f1c2a9e-3b4d-4e5f-8a7b-9c0d1e2f3a4b\"",
       "uuid: 6f1c2a9e-3b4d-4e5f-8a7b-9c0d1e2f3a4b", "proxies[0].uuid"},
      {"outbound port zero", "global_tun.yaml", "    port: 443\n", "    port: 0\n",
       "proxies[0].port"},
      {"tls off", "global_tun.yaml", "tls: true", "tls: false", "proxies[0].tls"},
      {"empty flow written", "global_tun.yaml", "      short-id: \"6ba85179e30d4fc2\"\n",
       "      short-id: \"6ba85179e30d4fc2\"\n    flow: \"\"\n", "proxies[0].flow"},
      {"rules not ending in MATCH,PROXY", "smart_system_proxy.yaml", "  - MATCH,PROXY\n", "",
       "rules"},
      {"final rule direct", "global_tun.yaml", "  - MATCH,PROXY\n", "  - MATCH,DIRECT\n",
       "rules[0]"},
      {"rule out of table order", "smart_system_proxy.yaml",
       "  - DOMAIN-SUFFIX,google.com,PROXY\n  - DOMAIN-SUFFIX,google.com.hk,PROXY\n",
       "  - DOMAIN-SUFFIX,google.com.hk,PROXY\n  - DOMAIN-SUFFIX,google.com,PROXY\n", "rules[0]"},
      {"smart rule in global layout", "global_tun.yaml", "  - MATCH,PROXY\n",
       "  - GEOIP,CN,DIRECT\n  - MATCH,PROXY\n", "rules"},
      {"not YAML", "global_tun.yaml", "rules:\n", "rules: [\n", "not valid YAML"},
      {"second document", "global_tun.yaml", "  - MATCH,PROXY\n", "  - MATCH,PROXY\n---\na: 1\n",
       "one YAML document"},
  };
  for (const BrokenCase& broken : cases) {
    SCOPED_TRACE(broken.name);
    const DryCheck result = CheckText(Edit(ReadFixture(broken.fixture), broken.from, broken.to));
    EXPECT_EQ(result.exit_code, 1);
    // This looks for a part of the text, so a short reason such as "dns" is also met by a longer
    // path such as dns.nameserver. Give the full path where the exact key matters.
    EXPECT_NE(result.err.find(broken.reason), std::string::npos) << result.err;
    // Needed before the next check: for an empty text, size() - 1 wraps round to npos, which is
    // also what find returns, and the two would compare equal. ASSERT leaves the whole test, so
    // later cases do not run after such a failure.
    ASSERT_FALSE(result.err.empty());
    // The first line break must be the last character: "bad mode\n" has size 9 and its break at
    // index 8. A second line, or a missing final break, fails.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "reason is not one line: "
                                                           << result.err;
  }
}

TEST(DryCheckTest, RefusesEmptyAndMissingFiles) {
  EXPECT_EQ(CheckText("").exit_code, 1);
  // A file with nothing but a comment has no content for the check, so it is refused just like the
  // empty one.
  EXPECT_EQ(CheckText("# nothing\n").exit_code, 1);
  TempDir dir;
  // The folder exists and only the file is absent. The message is checked too, because exit code 1
  // alone would also fit a file that was read and then refused.
  const DryCheck missing = RunDryCheck(StandinHome(), dir.path() + "/absent.yaml");
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
}

// The home folder starts without geo files and gains one at each step while the configuration
// stays the same, so a change in the result comes from the file just added. With both absent,
// geoip.dat has to be named; once it is there, geosite.dat.
TEST(DryCheckTest, NeedsBothGeoFilesInItsHomeFolder) {
  TempDir home;
  const std::string config = home.Write("mihomo.yaml", ReadFixture("global_tun.yaml"));
  const DryCheck none = RunDryCheck(home.path(), config);
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_NE(none.err.find("geoip.dat"), std::string::npos) << none.err;

  // The content is plain text and no geo data, yet the last step expects exit code 0: the files
  // have to be present, not valid.
  home.Write("geoip.dat", "placeholder");
  const DryCheck without_geosite = RunDryCheck(home.path(), config);
  EXPECT_EQ(without_geosite.exit_code, 1);
  EXPECT_NE(without_geosite.err.find("geosite.dat"), std::string::npos) << without_geosite.err;

  home.Write("geosite.dat", "placeholder");
  EXPECT_EQ(RunDryCheck(home.path(), config).exit_code, 0);
}

TEST(DryCheckTest, AcceptsOnlyTheTwoCommandLines) {
  TempDir dir;
  const std::string config = dir.Write("mihomo.yaml", ReadFixture("smart_system_proxy.yaml"));
  const std::string home = StandinHome();
  // The order of options is part of the contract: with -t moved to the front or the end the line
  // is refused although nothing is lacking. The same goes for the run form with -f before -d, a
  // doubled -t, and an empty folder name.
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {"-t", "-d", home, "-f", config},
      {"-d", home, "-f", config, "-t"},
      {"-d", home, "-t", "-f", config, "extra"},
      {"-d", home, "-t", "-t", "-f", config},
      {"-f", config, "-d", home},
      {"-d", "", "-t", "-f", config},
  };
  for (const auto& args : wrong) {
    // The lists above hold only what follows the program path, so the empty list stands for a call
    // without arguments.
    std::vector<std::string> argv = {StandinPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    const CommandResult result = RunCommand(argv);
    // Exit code 2 keeps a wrong call apart from a refused configuration, which gives 1.
    EXPECT_EQ(ExitCode(result.status), 2) << "args: " << args.size();
    EXPECT_NE(result.err.find("usage"), std::string::npos);
  }
}

TEST(DryCheckTest, SwitchesDriveTheCheckErrorPaths) {
  TempDir dir;
  const std::string config = dir.Write("mihomo.yaml", ReadFixture("smart_system_proxy.yaml"));
  const std::vector<std::string> argv = {StandinPath(), "-d", StandinHome(), "-t", "-f", config};

  // The same file passes without the switch, so exit code 1 here is the work of the switch.
  EXPECT_EQ(RunDryCheck(StandinHome(), config, {{"FERROWYN_STANDIN_CHECK", "fail"}}).exit_code, 1);

  // Uses ChildProcess directly because DryCheck keeps only an exit code, and the raw wait status
  // is needed to see that a signal ended the process.
  ChildProcess crash(argv, {{"FERROWYN_STANDIN_CHECK", "crash"}});
  const std::optional<int> crashed = crash.WaitExit(10000);
  ASSERT_TRUE(crashed.has_value());
  EXPECT_TRUE(WIFSIGNALED(*crashed));

  // A hanging check never ends by itself; the client kills it after 10 s.
  ChildProcess hang(argv, {{"FERROWYN_STANDIN_CHECK", "hang"}});
  // No value means that the process was still running after one second.
  EXPECT_FALSE(hang.WaitExit(1000).has_value());

  // A misspelt value gives 2, not 0 or 1, so it cannot pass for a normal check or for a planned
  // failure.
  EXPECT_EQ(RunDryCheck(StandinHome(), config, {{"FERROWYN_STANDIN_CHECK", "sometimes"}}).exit_code,
            2);
}

}  // namespace
}  // namespace ferrowyn::standin::testing
