/*
 * Drives the profile parser with maps built in memory and checks the typed profile it fills as
 * well as the exact code and message of a refusal. The table cases start from one minimal map that
 * parses, then remove or override keys, so a case differs from success only by what it names.
 * Other tests cover defaults, verbatim copying, arguments that are null or not a map, and the
 * typed key lookup. The last two look at result makers and runtime state names. Nothing mutable is
 * shared between tests.
 */
#include "native/engine/connection_profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native/engine/prepare_vpn_result.h"
#include "native/engine/runtime_state.h"

namespace ferrowyn {
namespace {

// Reported when a required key is absent or holds the wrong type; kEmpty is for a key of the right
// type with an unusable value, such as an empty string or an int32 port of 0.
constexpr char kMissing[] = "Reality config is missing required Windows fields.";
constexpr char kEmpty[] = "Reality config contains empty required Windows fields.";

// Smallest map the parser accepts: the table below drops each of the five keys in turn and expects
// a refusal every time.
EncodableMap RequiredOnly() {
  return EncodableMap{
      {"address", "vpn.example.net"}, {"port", int32_t{443}}, {"uuid", "u-1"},
      {"sni", "www.example.com"},     {"public_key", "pk"},
  };
}

struct ParseCase {
  std::string name;
  std::vector<std::pair<std::string, EncodableValue>> overrides;  // set on top of RequiredOnly
  std::vector<std::string> removed;
  std::string code;  // empty: success
  std::string message;
};

// Removals run before overrides, so a key named in both would end up present with the override's
// value. The parser takes a pointer, so the map is moved into a local value that lives until the
// call returns; the parsed fields come back through profile.
RuntimeResult Parse(const ParseCase& c, ConnectionProfile& profile) {
  EncodableMap map = RequiredOnly();
  for (const auto& key : c.removed) map.Erase(EncodableValue(key));
  for (const auto& [key, value] : c.overrides) map.Set(EncodableValue(key), value);
  EncodableValue arguments(std::move(map));
  return ParseConnectionProfile(&arguments, profile);
}

TEST(EngineProfile, TableOfFieldRules) {
  // The two integer widths fail differently: int32 0, 70000 and -1 give kEmpty, while int64 0 and
  // 70000 give kMissing, as if no port were there. A mode that is not a string falls back to its
  // default, but a string that is no exact mode name, even an empty one, is an error. If both
  // modes are bad, the capture mode is the one reported.
  const std::vector<ParseCase> cases = {
      {"int32 port 1", {{"port", int32_t{1}}}, {}, "", ""},
      {"int32 port 65535", {{"port", int32_t{65535}}}, {}, "", ""},
      {"int32 port 0", {{"port", int32_t{0}}}, {}, "invalid_reality_config", kEmpty},
      {"int32 port 70000", {{"port", int32_t{70000}}}, {}, "invalid_reality_config", kEmpty},
      {"int32 port -1", {{"port", int32_t{-1}}}, {}, "invalid_reality_config", kEmpty},
      {"int64 port 443", {{"port", int64_t{443}}}, {}, "", ""},
      {"int64 port 65535", {{"port", int64_t{65535}}}, {}, "", ""},
      {"int64 port 0", {{"port", int64_t{0}}}, {}, "invalid_reality_config", kMissing},
      {"int64 port 70000", {{"port", int64_t{70000}}}, {}, "invalid_reality_config", kMissing},
      {"string port", {{"port", "443"}}, {}, "invalid_reality_config", kMissing},
      {"double port", {{"port", 443.0}}, {}, "invalid_reality_config", kMissing},
      {"missing port", {}, {"port"}, "invalid_reality_config", kMissing},
      {"missing address", {}, {"address"}, "invalid_reality_config", kMissing},
      {"missing uuid", {}, {"uuid"}, "invalid_reality_config", kMissing},
      {"missing sni", {}, {"sni"}, "invalid_reality_config", kMissing},
      {"missing public_key", {}, {"public_key"}, "invalid_reality_config", kMissing},
      {"address not a string", {{"address", int32_t{1}}}, {}, "invalid_reality_config", kMissing},
      {"empty address", {{"address", ""}}, {}, "invalid_reality_config", kEmpty},
      {"empty uuid", {{"uuid", ""}}, {}, "invalid_reality_config", kEmpty},
      {"empty sni", {{"sni", ""}}, {}, "invalid_reality_config", kEmpty},
      {"empty public_key", {{"public_key", ""}}, {}, "invalid_reality_config", kEmpty},
      {"capture tun", {{"capture_mode", "tun"}}, {}, "", ""},
      {"capture as number keeps default", {{"capture_mode", int32_t{1}}}, {}, "", ""},
      {"capture empty",
       {{"capture_mode", ""}},
       {},
       "invalid_capture_mode",
       "Unsupported capture mode."},
      {"capture TUN",
       {{"capture_mode", "TUN"}},
       {},
       "invalid_capture_mode",
       "Unsupported capture mode."},
      {"routing global", {{"routing_mode", "global"}}, {}, "", ""},
      {"routing Smart",
       {{"routing_mode", "Smart"}},
       {},
       "invalid_routing_mode",
       "Unsupported routing mode."},
      {"both modes invalid",
       {{"capture_mode", "x"}, {"routing_mode", "y"}},
       {},
       "invalid_capture_mode",
       "Unsupported capture mode."},
      // Mode checks come before the required fields.
      {"bad routing and no address",
       {{"routing_mode", "y"}},
       {"address"},
       "invalid_routing_mode",
       "Unsupported routing mode."},
  };
  for (const auto& c : cases) {
    // The checks below do not stop the loop, so the trace is what ties a failure to its case.
    SCOPED_TRACE(c.name);
    // A new profile for each case keeps fields parsed by an earlier one from hiding a fault.
    ConnectionProfile profile;
    RuntimeResult result = Parse(c, profile);
    // An empty code serves twice: as the expected code and as the sign that parsing must succeed.
    EXPECT_EQ(result.ok, c.code.empty());
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.message, c.message);
    // Both stay unset on success and on failure; the parsed data leaves only through the profile
    // argument.
    EXPECT_TRUE(result.details.empty());
    EXPECT_TRUE(result.value.IsNull());
  }
}

TEST(EngineProfile, RequiredFieldsOnlyGetDefaults) {
  EncodableValue arguments(RequiredOnly());
  ConnectionProfile profile;
  // ASSERT rather than EXPECT, since comparing the fields of a profile that failed to parse would
  // only add noise.
  ASSERT_TRUE(ParseConnectionProfile(&arguments, profile).ok);
  EXPECT_EQ(profile.address, "vpn.example.net");
  EXPECT_EQ(profile.port, 443u);
  EXPECT_EQ(profile.uuid, "u-1");
  EXPECT_EQ(profile.sni, "www.example.com");
  EXPECT_EQ(profile.public_key, "pk");
  EXPECT_EQ(profile.network, "tcp");
  EXPECT_EQ(profile.fingerprint, "chrome");
  // Smart routing and the system proxy apply when the mode keys are absent. The next test sets
  // both to the opposite values, so there a default left in place would show.
  EXPECT_EQ(profile.routing_mode, vpn_channel::RoutingMode::kSmart);
  EXPECT_EQ(profile.capture_mode, vpn_channel::CaptureMode::kSystemProxy);
  EXPECT_EQ(profile.flow, "");
  EXPECT_EQ(profile.short_id, "");
}

TEST(EngineProfile, OptionalFieldsAreCopiedByteForByte) {
  EncodableMap map = RequiredOnly();
  // The spaces, capitals and line break must survive: the parser neither trims nor changes letter
  // case, even for a host name.
  map.Set("address", " Host.Example \n");
  map.Set("flow", "xtls-rprx-vision");
  map.Set("short_id", "0a1b");
  map.Set("network", "");              // present and empty: stays empty
  map.Set("fingerprint", int32_t{7});  // not a string: counts as absent
  map.Set("routing_mode", "global");
  map.Set("capture_mode", "tun");
  map.Set("extra", "ignored");
  map.Set(EncodableValue(int32_t{5}), "a non-string key is ignored");
  EncodableValue arguments(std::move(map));
  ConnectionProfile profile;
  ASSERT_TRUE(ParseConnectionProfile(&arguments, profile).ok);
  EXPECT_EQ(profile.address, " Host.Example \n");
  EXPECT_EQ(profile.flow, "xtls-rprx-vision");
  EXPECT_EQ(profile.short_id, "0a1b");
  EXPECT_EQ(profile.network, "");
  EXPECT_EQ(profile.fingerprint, "chrome");
  EXPECT_EQ(profile.routing_mode, vpn_channel::RoutingMode::kGlobal);
  EXPECT_EQ(profile.capture_mode, vpn_channel::CaptureMode::kTun);
}

TEST(EngineProfile, MissingOrNonMapArguments) {
  ConnectionProfile profile;
  // A null pointer has its own message, unlike a value that is present but is not a map.
  RuntimeResult missing = ParseConnectionProfile(nullptr, profile);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.code, "invalid_reality_config");
  EXPECT_EQ(missing.message, "Missing Reality config.");

  // Covers a null value, a scalar and another container; the empty list shows that not just any
  // collection passes for a map. The temporaries live for the whole loop, so taking the address of
  // value is valid.
  for (const EncodableValue& value :
       {EncodableValue(), EncodableValue("text"), EncodableValue(EncodableList{})}) {
    ConnectionProfile fresh;
    RuntimeResult result = ParseConnectionProfile(&value, fresh);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.code, "invalid_reality_config");
    EXPECT_EQ(result.message, "Reality config must be a map.");
  }
}

TEST(EngineProfile, StringArgumentLookupIsExactAndTyped) {
  // Two keys that differ only in letter case. Looking up "key" finds a number and fails on its
  // type, without falling back to the string under "Key", and a failed read leaves the target as
  // it was.
  EncodableMap map{{"Key", "upper"}, {"key", int32_t{3}}};
  std::string target = "unchanged";
  EXPECT_FALSE(ReadStringArgument(map, "key", target));
  EXPECT_EQ(target, "unchanged");
  EXPECT_TRUE(ReadStringArgument(map, "Key", target));
  EXPECT_EQ(target, "upper");
  EXPECT_EQ(FindConnectArgument(map, "KEY"), nullptr);
}

TEST(EngineResults, MakersAndPrepareVpn) {
  RuntimeResult error = ErrorResult("code_x", "Message.", "5");
  EXPECT_FALSE(error.ok);
  EXPECT_TRUE(error.value.IsNull());
  EXPECT_EQ(error.details, "5");

  RuntimeResult prepared = MakePrepareVpnResult();
  ASSERT_TRUE(prepared.ok);
  EXPECT_TRUE(prepared.code.empty() && prepared.message.empty() && prepared.details.empty());
  // get_if yields null when the value holds another type, so the ASSERT below must come before map
  // is dereferenced.
  const auto* map = std::get_if<EncodableMap>(&prepared.value);
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->size(), 1u);
  ASSERT_NE(map->Find("requestedPermission"), nullptr);
  EXPECT_EQ(*map->Find("requestedPermission"), EncodableValue(false));
}

TEST(EngineResults, StateNamesTreatUnknownValuesAsError) {
  // Pins the numbers 0 to 3 to their names. Values with no state of their own, such as 5 or
  // 0xFFFFFFFF, read as "error" and not as an empty name.
  EXPECT_EQ(RuntimeStateName(0u), "idle");
  EXPECT_EQ(RuntimeStateName(1u), "connecting");
  EXPECT_EQ(RuntimeStateName(2u), "connected");
  EXPECT_EQ(RuntimeStateName(3u), "disconnecting");
  EXPECT_EQ(RuntimeStateName(RuntimeState::kError), "error");
  EXPECT_EQ(RuntimeStateName(5u), "error");
  EXPECT_EQ(RuntimeStateName(0xFFFFFFFFu), "error");
}

}  // namespace
}  // namespace ferrowyn
