/*
 * Pins down how a country summary is read from JSON and written back. Reading accepts a snake_case
 * key or its camelCase twin for the optional members, falls back to defaults for values of the
 * wrong kind, and throws when code or name is not a text. Writing uses the snake_case keys in a
 * fixed order, and reading that output gives an equal value.
 */
#include "ui/features/countries/domain/country_summary.h"

#include <gtest/gtest.h>

#include "ui/core/errors/format_error.h"

namespace ferrowyn::ui {
namespace {

using Json = nlohmann::ordered_json;

// The expected values follow the order code, name, flag, premium only, online count.
struct Case {
  const char* json;
  CountrySummary expected;
};

TEST(CountrySummaryTest, ReadsMembersAndTheirTwins) {
  // Fractions are cut toward zero: 12.7 gives 12 and -3.9 gives -3, where rounding down would give
  // -4. In the last count case 18446744073709551615 is above the signed 64-bit maximum and has no
  // twin, so the count stays 0.
  const Case cases[] = {
      {R"({"code":"HK","name":"Hong Kong","premiumOnly":true})",
       {"HK", "Hong Kong", "", true, 0}},
      {R"({"code":"SG","name":"Singapore","online_count":12.7})", {"SG", "Singapore", "", false, 12}},
      {R"({"code":"SG","name":"Singapore","online_count":-3.9})", {"SG", "Singapore", "", false, -3}},
      {R"({"code":"us","name":"United States","flag_emoji":"🇺🇸","premium_only":false,"online_count":7})",
       {"us", "United States", "🇺🇸", false, 7}},
      // The twin only when the first key is absent or of the wrong kind.
      {R"({"code":"JP","name":"Japan","flag_emoji":"🇯🇵","flagEmoji":"x","premium_only":true,"premiumOnly":false})",
       {"JP", "Japan", "🇯🇵", true, 0}},
      {R"({"code":"JP","name":"Japan","flag_emoji":1,"flagEmoji":"🇯🇵","premium_only":"yes","premiumOnly":true})",
       {"JP", "Japan", "🇯🇵", true, 0}},
      {R"({"code":"JP","name":"Japan","online_count":"12","onlineCount":4})", {"JP", "Japan", "", false, 4}},
      // Wrong kinds count as absent: 1 is no boolean, null is nothing.
      {R"({"code":"TW","name":"Taiwan","premium_only":1,"flag_emoji":null,"online_count":true})",
       {"TW", "Taiwan", "", false, 0}},
      // A count no 64-bit number holds is of the wrong kind, not a wrapped value.
      {R"({"code":"TW","name":"Taiwan","online_count":1e300,"onlineCount":5})", {"TW", "Taiwan", "", false, 5}},
      {R"({"code":"TW","name":"Taiwan","online_count":18446744073709551615})", {"TW", "Taiwan", "", false, 0}},
      {R"({"code":"","name":""})", {"", "", "", false, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountrySummary::fromJson(Json::parse(c.json)), c.expected) << c.json;
  }
}

TEST(CountrySummaryTest, CodeAndNameMustBeTexts) {
  // Covers each required member missing, each with a wrong kind, and an array in place of the
  // object. Empty texts are not here, because the test above accepts them.
  const char* invalid[] = {
      R"({"name":"Hong Kong"})", R"({"code":"HK"})", R"({"code":852,"name":"Hong Kong"})",
      R"({"code":"HK","name":null})", R"(["HK","Hong Kong"])",
  };
  for (const char* json : invalid) {
    try {
      CountrySummary::fromJson(Json::parse(json));
      // Reached only when nothing was thrown. An exception of another type passes the catch below
      // and fails the test too.
      ADD_FAILURE() << json;
    } catch (const FormatError& error) {
      EXPECT_STREQ(error.what(), "Invalid country summary payload.") << json;
    }
  }
}

TEST(CountrySummaryTest, ToJsonWritesTheMembersInOrder) {
  const CountrySummary country("HK", "Hong Kong", "🇭🇰", true, 128);
  // Compares the dumped text, because comparing parsed values would not show the order of the keys
  // as plainly.
  EXPECT_EQ(country.toJson().dump(),
            R"({"code":"HK","name":"Hong Kong","flag_emoji":"🇭🇰","premium_only":true,"online_count":128})");
  EXPECT_EQ(CountrySummary::fromJson(country.toJson()), country);
}

}  // namespace
}  // namespace ferrowyn::ui
