// The splitter and joiner against Windows' own CommandLineToArgvW.
#include <windows.h>
// shellapi.h needs the types of windows.h first.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "native/platform/process_env.h"
#include "native/platform/tests/command_line_cases.h"
#include "native/platform/win32/wide_string_win32.h"

namespace ferrowyn {
namespace {

using Args = std::vector<std::string>;

// The arguments after the program name, as Windows splits "program <tail>".
Args WindowsSplit(const std::string& tail) {
  const std::wstring line = L"program " + Widen(tail);
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
  EXPECT_NE(argv, nullptr);
  Args args;
  for (int i = 1; argv != nullptr && i < count; ++i) args.push_back(Narrow(argv[i]));
  LocalFree(argv);
  return args;
}

TEST(CommandLineToArgvW, AgreesWithTheSplittersCaseTable) {
  for (const auto& c : testing::kSplitCases) {
    EXPECT_EQ(WindowsSplit(c.tail), c.expected) << "tail: [" << c.tail << "]";
  }
}

TEST(CommandLineToArgvW, SplitsWhatTheJoinerBuilds) {
  std::mt19937 random(54321);
  const char alphabet[] = {'a', ' ', '\t', '"', '\\'};
  for (int round = 0; round < 2000; ++round) {
    Args args(random() % 4);
    for (auto& arg : args) {
      arg.resize(random() % 8);
      for (auto& c : arg) c = alphabet[random() % sizeof alphabet];
    }
    ASSERT_EQ(WindowsSplit(JoinCommandLine(args)), args) << JoinCommandLine(args);
  }
}

}  // namespace
}  // namespace ferrowyn
