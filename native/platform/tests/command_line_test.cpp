/*
 * Checks the command-line splitter against the shared case table, the joiner against fixed texts,
 * and then both together, as splitting a joined list must give that list back. The round trip
 * judges the joiner by the splitter, so it means little unless the table test passes.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "native/platform/process_env.h"
#include "native/platform/tests/command_line_cases.h"

namespace ferrowyn {
namespace {

using Args = std::vector<std::string>;

TEST(SplitCommandLine, FollowsTheWindowsRules) {
  for (const auto& c : testing::kSplitCases) {
    EXPECT_EQ(SplitCommandLine(c.tail), c.expected) << "tail: [" << c.tail << "]";
  }
}

TEST(JoinCommandLine, QuotesOnlyWhereNeeded) {
  const std::pair<Args, std::string> cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"a", "b"}, "a b"},
      {{"--recover-proxy"}, "--recover-proxy"},
      {{"--recover-proxy "}, "\"--recover-proxy \""},
      {{"a b"}, "\"a b\""},
      {{"a\tb"}, "\"a\tb\""},
      {{"a\"b"}, "\"a\\\"b\""},
      {{"a\\b"}, "a\\b"},
      {{"a\\"}, "a\\"},
      {{"a\\ b\\"}, "\"a\\ b\\\\\""},
      {{"a\\\"b"}, "\"a\\\\\\\"b\""},
      {{"x", "", "y"}, "x \"\" y"},
  };
  for (const auto& [args, expected] : cases) {
    EXPECT_EQ(JoinCommandLine(args), expected);
  }
}

TEST(JoinCommandLine, SplitsBackToTheSameArguments) {
  const Args lists[] = {
      {""},
      {"", ""},
      {"a", "", "b"},
      {"\""},
      {"\"\""},
      {"\\"},
      {"\\\\"},
      {"a\\", "b"},
      {"a b\\"},
      {"a\\\\\"b"},
      {" "},
      {"\t"},
      {"trailing "},
      {" leading"},
      {"--watch-parent", "1234", "133000000000000000"},
      {"C:\\Program Files\\Ferrowyn\\", "x"},
  };
  for (const auto& args : lists) {
    EXPECT_EQ(SplitCommandLine(JoinCommandLine(args)), args) << JoinCommandLine(args);
  }

  // Every mix of the characters that matter, including runs of backslashes before quotes.
  std::mt19937 random(12345);
  const char alphabet[] = {'a', ' ', '\t', '"', '\\'};
  // The fixed seed repeats the same lists on each run. A list has 0 to 3 arguments of 0 to 7
  // characters, so empty lists and empty arguments occur too.
  for (int round = 0; round < 5000; ++round) {
    Args args(random() % 4);
    for (auto& arg : args) {
      arg.resize(random() % 8);
      for (auto& c : arg) c = alphabet[random() % sizeof alphabet];
    }
    ASSERT_EQ(SplitCommandLine(JoinCommandLine(args)), args) << JoinCommandLine(args);
  }
}

}  // namespace
}  // namespace ferrowyn
