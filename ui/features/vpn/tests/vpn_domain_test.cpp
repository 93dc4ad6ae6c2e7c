/*
 * Checks the parsing rules of the VPN profile types without a network or a runner. The parsing
 * tests start from a small valid JSON object, change it and look at the parsed value or the error.
 * The builders stack: validRouting holds validOutbound, which extends minimalConfig, so an edit to
 * minimalConfig reaches them all. The rules differ by level: a bad required field fails the whole
 * profile, while a bad video routing is only dropped from it.
 */
#include <gtest/gtest.h>

#include <string>

#include "ui/core/errors/format_error.h"
#include "ui/features/vpn/domain/issued_config.h"
#include "ui/features/vpn/domain/reality_config.h"
#include "ui/features/vpn/domain/tunnel_state.h"
#include "ui/features/vpn/domain/video_routing.h"

namespace ferrowyn::ui {
namespace {

using Json = nlohmann::ordered_json;

constexpr char kUuid[] = "5a2f7c1e-0b9d-4e8a-9c3f-1d2e3f4a5b6c";
// Has 43 characters of 6 bits, 258 bits in all, two more than a 32-byte key fills. In strict
// base64 the last character must therefore have its low two bits clear: 4 has the value 56 (binary
// 111000) and fits, while the B of the "bad key end" case has the value 1 and does not.
constexpr char kPublicKey[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123454";

Json minimalConfig() {
  return Json{{"address", "exit.example.net"},
              {"port", 443},
              {"uuid", kUuid},
              {"sni", "www.example.com"},
              {"public_key", kPublicKey}};
}

Json validOutbound() {
  Json outbound = minimalConfig();
  outbound["short_id"] = "0123abcd";
  outbound["flow"] = "xtls-rprx-vision";
  return outbound;
}

Json validRouting() {
  return Json{{"version", 1},
              {"domains", Json::array({"video.example.com", "cdn.example.org"})},
              {"outbounds", Json::array({validOutbound()})}};
}

// Gives the text of the FormatError, or an empty string when parsing succeeds, which matches no
// expected message and so fails the test. Exceptions of other types pass through.
std::string formatErrorOf(const Json& json) {
  try {
    IssuedConfig::fromJson(json);
  } catch (const FormatError& e) {
    return e.what();
  }
  return "";
}

TEST(TunnelStateTest, BusyStatesFollowTheDeclaredOrder) {
  const std::vector<std::pair<TunnelState, bool>> cases = {
      {TunnelState::idle, false},         {TunnelState::requestingPermission, true},
      {TunnelState::issuingConfig, true}, {TunnelState::connecting, true},
      {TunnelState::connected, false},    {TunnelState::disconnecting, true},
      {TunnelState::error, false}};
  // Starts below zero so that the first state may be 0. Each later state must have a greater
  // number than the one before it, so reordering the enum fails here.
  int previous = -1;
  for (const auto& [state, busy] : cases) {
    EXPECT_EQ(isBusyTunnelState(state), busy) << tunnelStateName(state).toStdString();
    EXPECT_GT(static_cast<int>(state), previous);
    previous = static_cast<int>(state);
  }
}

TEST(RealityConfigTest, DefaultsAndTheJsonFormInKeyOrder) {
  // The input has none of the optional keys, so the values below are the defaults. Comparing the
  // dumped text checks the key order as well, because ordered_json keeps the order of insertion.
  const RealityConfig config = RealityConfig::fromJson(minimalConfig());
  EXPECT_EQ(config.encryption(), "none");
  EXPECT_EQ(config.network(), "tcp");
  EXPECT_EQ(config.security(), "reality");
  EXPECT_EQ(config.fingerprint(), "chrome");
  EXPECT_EQ(config.videoRouting(), nullptr);
  // No "flow" key for an empty flow.
  EXPECT_EQ(
      config.toJson().dump(),
      std::string(R"({"address":"exit.example.net","port":443,"uuid":")") + kUuid +
          R"(","encryption":"none","network":"tcp","security":"reality","sni":"www.example.com","public_key":")" +
          kPublicKey + R"(","short_id":"","fingerprint":"chrome","remark":"","share_link":""})");

  Json withFlow = minimalConfig();
  withFlow["flow"] = "xtls-rprx-vision";
  withFlow["fingerprint"] = 7;  // not a text: the default
  const Json out = RealityConfig::fromJson(withFlow).toJson();
  EXPECT_EQ(out["flow"], "xtls-rprx-vision");
  // Position 3 follows address, port and uuid: an existing flow is written right after the uuid,
  // not at the end.
  EXPECT_EQ(std::next(out.begin(), 3).key(), "flow");
  EXPECT_EQ(out["fingerprint"], "chrome");
}

TEST(RealityConfigTest, PortIsCutTowardZeroAndRequiredFieldsMustHaveTheirKind) {
  Json fraction = minimalConfig();
  // A fraction is cut, not rounded: 443.9 gives 443, not 444.
  fraction["port"] = 443.9;
  EXPECT_EQ(RealityConfig::fromJson(fraction).port(), 443);

  Json empty = minimalConfig();
  empty["address"] = "";  // accepted here, the runner refuses it
  EXPECT_EQ(RealityConfig::fromJson(empty).address(), "");

  // Each entry replaces one key of a valid profile. 1e300 is a number, but no integer type holds
  // it, and converting it unchecked would be undefined behaviour, so the range has to be tested
  // before the cut.
  const std::vector<std::pair<const char*, Json>> broken = {
      {"port", "443"}, {"port", nullptr},      {"port", 1e300},        {"address", 5},
      {"uuid", false}, {"sni", Json::array()}, {"public_key", nullptr}};
  for (const auto& [key, value] : broken) {
    Json json = minimalConfig();
    json[key] = value;
    EXPECT_THROW(
        {
          try {
            RealityConfig::fromJson(json);
          } catch (const FormatError& e) {
            EXPECT_STREQ(e.what(), "Invalid Reality config payload.");
            // Thrown again so that EXPECT_THROW still sees the exception after its text was
            // compared.
            throw;
          }
        },
        FormatError)
        << key << " = " << value.dump();
  }
  Json missing = minimalConfig();
  missing.erase("sni");
  EXPECT_THROW(RealityConfig::fromJson(missing), FormatError);
}

TEST(VideoRoutingTest, AValidRuleDropsDuplicatesAndRoundTrips) {
  Json routing = validRouting();
  // The first of two equal names stays and the order is kept: a, a, b becomes a, b.
  routing["domains"] = Json::array({"a.example.com", "a.example.com", "b.example.com"});
  Json config = minimalConfig();
  config["video_routing"] = routing;
  const RealityConfig parsed = RealityConfig::fromJson(config);
  // ASSERT, because the next line dereferences the pointer.
  ASSERT_NE(parsed.videoRouting(), nullptr);
  EXPECT_EQ(parsed.videoRouting()->domains(), (QList<QString>{"a.example.com", "b.example.com"}));
  const Json out = parsed.toJson()["video_routing"];
  EXPECT_EQ(out["version"], 1);
  EXPECT_EQ(out["domains"], Json::array({"a.example.com", "b.example.com"}));
  EXPECT_EQ(out["outbounds"][0]["short_id"], "0123abcd");
  EXPECT_EQ(std::prev(parsed.toJson().end()).key(), "video_routing");

  // In an outbound short_id may be absent, but if present it must be valid, as the next test
  // shows.
  Json noShortId = validRouting();
  noShortId["outbounds"][0].erase("short_id");
  EXPECT_TRUE(VideoRouting::tryParse(&noShortId).has_value());
}

TEST(VideoRoutingTest, AnyBrokenRuleDropsTheWholeRoutingButNotTheProfile) {
  using Change = std::function<void(Json&)>;
  // Each change spoils a routing that is valid otherwise. The JSON kind counts, not just the
  // value: version 1.0 and port 1.0 are refused although they equal 1, while the profile's own
  // port accepts even 443.9. Ports 0 and 65536 lie just outside 1 to 65535. The short_id of 18
  // digits has an even length, so it fails for being too long and not under the odd-length rule.
  // The nested routing is refused even as null, so the mere presence of the key is enough.
  const std::vector<std::pair<const char*, Change>> cases = {
      {"version 2", [](Json& r) { r["version"] = 2; }},
      {"version 1.0", [](Json& r) { r["version"] = 1.0; }},
      {"33 domains",
       [](Json& r) {
         // The names d0 to d32 all differ, since equal ones would be dropped as duplicates and
         // could bring the count down.
         r["domains"] = Json::array();
         for (int i = 0; i < 33; ++i)
           r["domains"].push_back("d" + std::to_string(i) + ".example.com");
       }},
      {"no domains", [](Json& r) { r["domains"] = Json::array(); }},
      {"3 outbounds",
       [](Json& r) {
         // Each outbound is valid by itself, so it is the list that gets refused.
         r["outbounds"] = Json::array({validOutbound(), validOutbound(), validOutbound()});
       }},
      {"capital letters", [](Json& r) { r["domains"][0] = "Video.example.com"; }},
      {"trailing line break", [](Json& r) { r["domains"][0] = "video.example.com\n"; }},
      {"254 characters",
       [](Json& r) {
         std::string domain;
         while (domain.size() < 250) domain += "abcdefghi.";
         r["domains"][0] = domain.substr(0, 250) + ".com";
       }},
      {"fingerprint outside the list", [](Json& r) { r["outbounds"][0]["fingerprint"] = "opera"; }},
      {"short_id of 18 hex digits",
       [](Json& r) { r["outbounds"][0]["short_id"] = "0123456789abcdef01"; }},
      {"short_id of odd length", [](Json& r) { r["outbounds"][0]["short_id"] = "abc"; }},
      {"short_id as a number", [](Json& r) { r["outbounds"][0]["short_id"] = 12; }},
      {"port 1.0", [](Json& r) { r["outbounds"][0]["port"] = 1.0; }},
      {"port 0", [](Json& r) { r["outbounds"][0]["port"] = 0; }},
      {"port 65536", [](Json& r) { r["outbounds"][0]["port"] = 65536; }},
      {"blank sni", [](Json& r) { r["outbounds"][0]["sni"] = "  "; }},
      {"bad uuid", [](Json& r) { r["outbounds"][0]["uuid"] = "not-a-uuid"; }},
      {"bad key end",
       [](Json& r) { r["outbounds"][0]["public_key"] = std::string(42, 'a') + "B"; }},
      {"network udp", [](Json& r) { r["outbounds"][0]["network"] = "udp"; }},
      {"other flow", [](Json& r) { r["outbounds"][0]["flow"] = "xtls-rprx-direct"; }},
      {"nested routing", [](Json& r) { r["outbounds"][0]["video_routing"] = nullptr; }},
  };
  // The unchanged routing must parse first, otherwise every case below would pass without proving
  // anything.
  const Json untouched = validRouting();
  ASSERT_TRUE(VideoRouting::tryParse(&untouched).has_value());
  for (const auto& [name, change] : cases) {
    Json routing = validRouting();
    change(routing);
    EXPECT_FALSE(VideoRouting::tryParse(&routing).has_value()) << name;
    Json config = minimalConfig();
    // The same routing inside a profile: fromJson must not throw, and only the routing is missing
    // from the result.
    config["video_routing"] = routing;
    EXPECT_EQ(RealityConfig::fromJson(config).videoRouting(), nullptr) << name;
  }
  // A null pointer stands for a missing routing and gives no value instead of a crash.
  EXPECT_FALSE(VideoRouting::tryParse(nullptr).has_value());
}

TEST(IssuedConfigTest, TheDataWrapperAndPeerIdRules) {
  const Json bare = {{"peer_id", "peer-1"}, {"config", minimalConfig()}};
  const Json wrapped = {{"data", bare}};
  EXPECT_EQ(IssuedConfig::fromJson(bare).toJson(), IssuedConfig::fromJson(wrapped).toJson());
  EXPECT_EQ(IssuedConfig::fromJson(bare).toJson().begin().key(), "peer_id");

  // The second spelling, peerId, is used when peer_id is missing or, as in the next check, is not
  // a text.
  EXPECT_EQ(IssuedConfig::fromJson({{"peerId", "peer-2"}, {"config", minimalConfig()}}).peerId(),
            "peer-2");
  EXPECT_EQ(
      IssuedConfig::fromJson({{"peer_id", 5}, {"peerId", "peer-3"}, {"config", minimalConfig()}})
          .peerId(),
      "peer-3");

  // An empty peer_id is still a text, so it is chosen and then refused, and peer-2 is not tried.
  EXPECT_EQ(formatErrorOf({{"peer_id", ""}, {"peerId", "peer-2"}, {"config", minimalConfig()}}),
            "Missing peer id payload.");
  EXPECT_EQ(formatErrorOf({{"config", minimalConfig()}}), "Missing peer id payload.");
  EXPECT_EQ(formatErrorOf({{"peer_id", "p"}, {"config", "x"}}), "Missing Reality config payload.");
  EXPECT_EQ(formatErrorOf({{"peer_id", "p"}}), "Missing Reality config payload.");
  // An empty object counts as a config, so it gets past the "Missing" check and fails on its
  // required fields with the other message.
  EXPECT_EQ(formatErrorOf({{"peer_id", "p"}, {"config", Json::object()}}),
            "Invalid Reality config payload.");
}

}  // namespace
}  // namespace ferrowyn::ui
