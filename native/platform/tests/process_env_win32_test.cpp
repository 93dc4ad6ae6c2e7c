/*
 * Checks the Windows process environment: cutting the program name off a raw command line, turning
 * arguments into UTF-8, and reading paths and variables of the running process. Command lines are
 * passed in as wide strings, so malformed ones can be tested directly. The last two tests use the
 * system-wide object and the real Windows environment.
 */
#include "native/platform/win32/process_env_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "native/platform/win32/wide_string_win32.h"

namespace ferrowyn {
namespace {

TEST(Win32ProcessEnv, TailSkipsTheProgramNameByTheFirstArgumentRule) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"oarlight.exe", L""},
      {L"oarlight.exe --install", L"--install"},
      {L"oarlight.exe   \t--install ", L"--install "},
      {L"\"C:\\Program Files\\Ferrowyn\\oarlight.exe\" --watch-parent 1", L"--watch-parent 1"},
      {L"\"C:\\a b\\x.exe\"--install", L"--install"},
      {L"\"unterminated name", L""},
      {L"C:\\a\\\"b c", L"c"},  // no quoting rules inside an unquoted program name
  };
  // The name ends at the first blank or, if it starts with a quote, at the closing quote, even
  // with no blank after it. So "C:\a b\x.exe"--install leaves --install, and a missing closing
  // quote leaves nothing. Blanks before the tail are dropped, blanks at its end are kept.
  for (const auto& [line, tail] : cases) {
    EXPECT_EQ(std::wstring(CommandLineTailOf(line)), tail) << Narrow(line);
  }
}

TEST(Win32ProcessEnv, ArgumentsThatAreNotTextBecomeEmptyAndKeepTheirPlace) {
  std::wstring line = L"x.exe plain \x65E5\x672C ";
  line += L'\xD800';  // an unpaired surrogate
  line += L" \"a b\" ";
  line += L'\xD83D';
  line += L'\xDE00';  // U+1F600, a pair
  Win32ProcessEnv env(line);
  // A lone surrogate has no UTF-8 form, so that argument becomes empty. The proper pair becomes
  // one four-byte character.
  EXPECT_EQ(env.Arguments(), (std::vector<std::string>{"plain", "\xE6\x97\xA5\xE6\x9C\xAC", "",
                                                       "a b", "\xF0\x9F\x98\x80"}));
  // The emptied argument must also survive in the tail: splitting it still gives five.
  EXPECT_EQ(SplitCommandLine(env.CommandLineTail()).size(), 5u);
  // Quotes that the caller wrote stay in the tail even where they are not needed.
  EXPECT_EQ(Win32ProcessEnv(L"x.exe \"--install\"").CommandLineTail(), "\"--install\"");
}

TEST(Win32ProcessEnv, DescribesTheRunningProcess) {
  ProcessEnv& env = SystemProcessEnv();
  auto exe = env.ExecutablePath();
  ASSERT_TRUE(exe.ok());
  // Compares the files and not the text, since one file can be spelled in several ways, for
  // example in upper or lower case.
  EXPECT_TRUE(std::filesystem::equivalent(*exe, std::filesystem::path(_pgmptr)));
  EXPECT_EQ(env.ProcessId(), GetCurrentProcessId());
  auto cwd = env.CurrentDirectory();
  ASSERT_TRUE(cwd.ok());
  EXPECT_TRUE(std::filesystem::equivalent(*cwd, std::filesystem::current_path()));
  EXPECT_EQ(ExecutableSuffix(), ".exe");
}

TEST(Win32ProcessEnv, GetVariableTellsUnsetFromEmpty) {
  ProcessEnv& env = SystemProcessEnv();
  // A null value deletes the variable, while the empty string below keeps it.
  // GetEnvironmentVariableW returns 0 for both, so telling them apart takes the last error as
  // well.
  SetEnvironmentVariableW(L"FERROWYN_TEST_VARIABLE", nullptr);
  EXPECT_EQ(env.GetVariable("FERROWYN_TEST_VARIABLE"), std::nullopt);
  SetEnvironmentVariableW(L"FERROWYN_TEST_VARIABLE", L"");
  EXPECT_EQ(env.GetVariable("FERROWYN_TEST_VARIABLE"), "");
  // Each of the 1000 characters takes three bytes in UTF-8, so the result has 3000. That catches a
  // small fixed buffer as well as a mix-up of characters and bytes.
  const std::wstring long_value(1000, L'\x6C34');
  SetEnvironmentVariableW(L"FERROWYN_TEST_VARIABLE", long_value.c_str());
  EXPECT_EQ(env.GetVariable("FERROWYN_TEST_VARIABLE"), Narrow(long_value));
  EXPECT_TRUE(env.GetVariable("LOCALAPPDATA").has_value());
}

}  // namespace
}  // namespace ferrowyn
