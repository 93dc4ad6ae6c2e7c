/*
 * Pins the generated mihomo.yaml, partly by comparing whole files with stored goldens, and the
 * codes and messages of failed writes. Files live in a fake that can fail a chosen changing call
 * and counts such calls, which shows what a refused write touched. The rule list and the string
 * quoting are also tested directly, so a golden mismatch can be narrowed down. Fixed golden
 * settings are passed in nearly everywhere; the exceptions use the build's own.
 */
#include "native/engine/mihomo_config_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>

#include "native/engine/mihomo_rules.h"
#include "native/engine/tests/golden_file.h"
#include "native/engine/tests/golden_settings.h"
#include "native/engine/tests/native_path.h"
#include "native/engine/yaml_quote.h"
#include "native/platform/fakes/fake_durable_file.h"

namespace ferrowyn {
namespace {

using testing_support::NativePath;

using testing_support::GlobalProfile;
using testing_support::Golden;
using testing_support::kGoldenSettings;

const std::string kRuntimeDir = NativePath("/data/Ferrowyn/runtime");
// Must stay kRuntimeDir plus the file name: WriteAndRead writes to the folder and reads back from
// this path.
const std::string kYamlPath = NativePath("/data/Ferrowyn/runtime/mihomo.yaml");
constexpr char kSecret[] = "0123456789abcdef0123456789abcdef";

// Differs from GlobalProfile in every field that one sets, and also fills flow and short_id, so
// the two goldens together cover each field.
ConnectionProfile SmartTunProfile() {
  ConnectionProfile p;
  p.address = "203.0.113.7";
  p.port = 8443;
  p.uuid = "11111111-2222-3333-4444-555555555555";
  p.flow = "xtls-rprx-vision";
  p.network = "grpc";
  p.sni = "cdn.example.org";
  p.public_key = "PK2";
  p.short_id = "6ba85179e30d4fc2";
  p.fingerprint = "firefox";
  p.routing_mode = vpn_channel::RoutingMode::kSmart;
  p.capture_mode = vpn_channel::CaptureMode::kTun;
  return p;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
// write the text is "<missing>", which matches no golden, so the caller's comparison fails as
// well.
std::string WriteAndRead(FakeDurableFile& files, const ConnectionProfile& profile,
                         const std::string& secret, int32_t port) {
  ConfigWriteResult result =
      WriteMihomoConfig(profile, kRuntimeDir, secret, port, files, kGoldenSettings);
  EXPECT_TRUE(result.ok) << result.code;
  EXPECT_EQ(result.path, kYamlPath);
  return files.File(kYamlPath).value_or("<missing>");
}

// Counts line breaks, which equals the number of lines only if the text ends with one; the mode
// test checks that too.
size_t LineCount(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(EngineMihomoConfig, GlobalSystemProxyMatchesGolden) {
  FakeDurableFile files;
  EXPECT_EQ(WriteAndRead(files, GlobalProfile(), kSecret, 17997),
            Golden("mihomo_global_system_proxy.yaml"));
  EXPECT_TRUE(files.HasDirectory(kRuntimeDir));
  EXPECT_TRUE(files.HasDirectory(NativePath("/data/Ferrowyn")));
}

TEST(EngineMihomoConfig, SmartTunWithFlowMatchesGolden) {
  FakeDurableFile files;
  EXPECT_EQ(WriteAndRead(files, SmartTunProfile(), "ffffffffffffffffffffffffffffffff", 7890),
            Golden("mihomo_smart_tun_flow.yaml"));
}

TEST(EngineMihomoConfig, QuotingOfControlBytesMatchesGolden) {
  ConnectionProfile p = GlobalProfile();
  // Mixes a quote, a backslash, a line break, DEL, a two-byte UTF-8 letter and a tab in one value.
  p.address = std::string("a\"b\\c\nd\x7f\xc3\xa9\t");
  p.port = 65535;
  // The length is given because a plain C string would end at the leading NUL and leave the value
  // empty.
  p.uuid = std::string("\0u", 2);
  p.network = "tcp\r";
  // A colon, braces, a hash and single quotes would change the meaning of an unquoted YAML value.
  p.sni = "sni: {x} # 'y'";
  p.public_key = "k\\\"";
  p.short_id = "\x1f ";
  p.flow = "\x1b[0m";
  FakeDurableFile files;
  EXPECT_EQ(WriteAndRead(files, p, kSecret, 1), Golden("mihomo_quoting.yaml"));
}

TEST(EngineMihomoConfig, ShorterFileReplacesLongerOne) {
  FakeDurableFile files;
  files.SetFile(kYamlPath, std::string(20000, 'x'));
  // The returned text is dropped on purpose; the call puts other content in place. Leftover bytes
  // from it or from the filler would break the comparison below.
  WriteAndRead(files, SmartTunProfile(), kSecret, 7890);
  EXPECT_EQ(WriteAndRead(files, GlobalProfile(), kSecret, 17997),
            Golden("mihomo_global_system_proxy.yaml"));
}

TEST(EngineMihomoConfig, LineCountsOfTheModes) {
  using vpn_channel::CaptureMode;
  using vpn_channel::RoutingMode;
  struct Case {
    RoutingMode routing;
    CaptureMode capture;
    const char* flow;
    // The numbers add up: TUN adds 9 lines (46 to 55) and smart routing 69 (46 to 115). Both
    // together give 46 + 69 + 9 = 124, and the 125th line comes from the flow, which is set only
    // in the last case.
    size_t lines;
  };
  // Mode texts in another letter case never reach the writer: the profile parser refuses them.
  const Case cases[] = {
      {RoutingMode::kGlobal, CaptureMode::kSystemProxy, "", 46},
      {RoutingMode::kSmart, CaptureMode::kSystemProxy, "", 115},
      {RoutingMode::kGlobal, CaptureMode::kTun, "", 55},
      {RoutingMode::kSmart, CaptureMode::kTun, "x", 125},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(vpn_channel::RoutingModeName(c.routing)) + "/" +
                 std::string(vpn_channel::CaptureModeName(c.capture)) + "/" + c.flow);
    ConnectionProfile p = GlobalProfile();
    p.routing_mode = c.routing;
    p.capture_mode = c.capture;
    p.flow = c.flow;
    FakeDurableFile files;
    const std::string text = WriteAndRead(files, p, kSecret, 17997);
    EXPECT_EQ(LineCount(text), c.lines);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
    const bool tun = c.capture == CaptureMode::kTun;
    // The leading line break ties "tun:" to the start of a line, so an indented key of that name
    // would not count.
    EXPECT_EQ(text.find("\ntun:\n") != std::string::npos, tun);
    EXPECT_EQ(text.find("enhanced-mode: fake-ip\n") != std::string::npos, tun);
    EXPECT_EQ(text.find("enhanced-mode: redir-host\n") != std::string::npos, !tun);
  }
}

TEST(EngineMihomoConfig, PortLimits) {
  for (int32_t port : {0, -1, 65536}) {
    FakeDurableFile files;
    ConfigWriteResult result =
        WriteMihomoConfig(GlobalProfile(), kRuntimeDir, kSecret, port, files, kGoldenSettings);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.code, "invalid_proxy_port");
    EXPECT_EQ(result.message, "Invalid local proxy port.");
    EXPECT_TRUE(result.path.empty());
    // The port is checked before the folder is created, so a refused call leaves no trace on disk.
    EXPECT_EQ(files.MutatingCalls(), 0u) << "nothing may be created";
  }
  for (int32_t port : {1, 65535}) {
    FakeDurableFile files;
    // The line break in the search text matters: without it, "mixed-port: 1" would also match a
    // port such as 17997.
    EXPECT_NE(WriteAndRead(files, GlobalProfile(), kSecret, port)
                  .find("mixed-port: " + std::to_string(port) + "\n"),
              std::string::npos);
  }
}

TEST(EngineMihomoConfig, FolderAndFileFailures) {
  struct Case {
    uint64_t failing_call;  // 1: creating the folder, 2: writing the file
    uint32_t error;
    const char* code;
    const char* message;
  };
  // A full disk changes only the message, to "flush"; the code stays config_write_failed. Callers
  // that go by the code cannot tell the two apart.
  const Case cases[] = {
      {1, win::kAccessDenied, "runtime_dir_unavailable", "Unable to create runtime dir."},
      {2, win::kAccessDenied, "config_write_failed", "Unable to write Mihomo config."},
      {2, win::kPathNotFound, "config_write_failed", "Unable to write Mihomo config."},
      {2, win::kDiskFull, "config_write_failed", "Unable to flush Mihomo config."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message + std::to_string(c.error));
    FakeDurableFile files;
    files.FailMutatingCall(c.failing_call, c.error);
    ConfigWriteResult result =
        WriteMihomoConfig(GlobalProfile(), kRuntimeDir, kSecret, 17997, files, kGoldenSettings);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.message, c.message);
    EXPECT_TRUE(result.path.empty());
  }
  FakeDurableFile files;
  // An empty folder name fails though no error is programmed into the fake. The settings argument
  // is left out here, so its default applies.
  ConfigWriteResult no_folder = WriteMihomoConfig(GlobalProfile(), "", kSecret, 17997, files);
  EXPECT_EQ(no_folder.code, "runtime_dir_unavailable");
}

TEST(EngineMihomoConfig, RulesOfBothModes) {
  // true stands for global routing, which needs only the catch-all rule.
  EXPECT_EQ(BuildMihomoRules(true, kGoldenSettings), std::vector<std::string>{"MATCH,PROXY"});
  std::vector<std::string> smart = BuildMihomoRules(false, kGoldenSettings);
  // 31 suffixes plus 4 closing rules make 35, so index 30 is the last suffix. The ASSERT also
  // guards that index and end() - 4 below. Mihomo takes the first rule that matches, so MATCH has
  // to stay last or the rules after it would have no effect.
  ASSERT_EQ(smart.size(), 35u);
  EXPECT_EQ(smart.front(), "DOMAIN-SUFFIX,google.com,PROXY");
  EXPECT_EQ(smart[30], "DOMAIN-SUFFIX,recaptcha.net,PROXY");
  EXPECT_EQ(std::vector<std::string>(smart.end() - 4, smart.end()),
            (std::vector<std::string>{"GEOIP,private,DIRECT", "GEOSITE,cn,DIRECT",
                                      "GEOIP,CN,DIRECT", "MATCH,PROXY"}));
}

TEST(EngineMihomoConfig, BuildSettingsHaveTheRequiredForm) {
  // These settings may differ from the golden ones, so only their form and count are checked, not
  // the values.
  const MihomoConfigSettings& settings = BuildMihomoConfigSettings();
  EXPECT_TRUE(std::regex_match(std::string(settings.doh_resolver_url),
                               std::regex("https://[A-Za-z0-9.:-]+/dns-query")));
  ASSERT_EQ(settings.smart_proxy_suffixes.size(), 31u);
  // One leading character plus 7 to 20 more allows 8 to 21 in total: "youtu.be" has 8 and
  // "googleusercontent.com" 21. A longer or shorter suffix needs new bounds here.
  const std::regex domain("[a-z0-9][a-z0-9.-]{7,20}");
  for (std::string_view suffix : settings.smart_proxy_suffixes) {
    EXPECT_TRUE(std::regex_match(std::string(suffix), domain)) << suffix;
  }
  EXPECT_EQ(BuildMihomoRules(false).size(), 35u);
}

TEST(EngineMihomoConfig, QuoteEveryByteClass) {
  EXPECT_EQ(QuoteYamlString(""), "\"\"");
  EXPECT_EQ(QuoteYamlString("\n"), "\"\\u000a\"");
  // Tests the borders of the escaped ranges: 0x1f and 0x7f become four-digit lowercase escapes,
  // while their neighbours 0x20 and 0x7e stay as they are.
  EXPECT_EQ(QuoteYamlString("\x7f\x1f\x20\x7e"), "\"\\u007f\\u001f ~\"");
  // Bytes from 0x80 up are copied unchanged, even 0xff, which is not valid UTF-8; the quoting does
  // not check the encoding.
  EXPECT_EQ(QuoteYamlString("\xe6\xbe\x9c\xff"), "\"\xe6\xbe\x9c\xff\"");
  // Two input characters, a backslash and a quote, each gain a backslash, which makes six with the
  // outer quotes.
  EXPECT_EQ(QuoteYamlString("\\\""), "\"\\\\\\\"\"");
}

}  // namespace
}  // namespace ferrowyn
