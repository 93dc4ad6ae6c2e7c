/*
 * Checks how the Linux process environment presents arguments, command line, paths and variables.
 * Arguments come from argv arrays written out in the tests, so odd bytes can be tried without
 * starting a program; paths, process id and variables come from the running test process. The
 * variable tests change that process's real environment between calls on one object.
 */
#include "native/platform/linux/process_env_linux.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace ferrowyn {
namespace {

// The pointer array belongs to the parameter and is gone after the call. The returned object
// therefore must have taken what it needs in its constructor.
LinuxProcessEnv EnvFrom(std::vector<const char*> argv) {
  return LinuxProcessEnv(static_cast<int>(argv.size()), argv.data());
}

TEST(LinuxProcessEnv, InvalidUtf8ArgumentsBecomeEmptyAndKeepTheirPlace) {
  auto env = EnvFrom({"/opt/Ferrowyn/oarlight", "plain",
                      "\xE6\x97\xA5\xE6\x9C\xAC",  // 日本
                      "\xF0\x9F\x98\x80",          // U+1F600
                      "\xFF",                      // never valid
                      "\xC0\xAF",                  // overlong '/'
                      "\xE0\x80\xAF",              // overlong, three bytes
                      "\xED\xA0\x80",              // a surrogate
                      "\xF4\x90\x80\x80",          // above U+10FFFF
                      "\xE6\x97",                  // cut short
                      "a\x80",                     // stray continuation byte
                      "last"});
  // The program name is left out, and the eleven arguments stay eleven. Seven of them are invalid
  // and become empty as a whole: "a\x80" does not keep its valid "a".
  EXPECT_EQ(env.Arguments(),
            (std::vector<std::string>{"plain", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x98\x80", "",
                                      "", "", "", "", "", "", "last"}));
}

TEST(LinuxProcessEnv, TailKeepsATrailingBlankInsideAnArgument) {
  EXPECT_EQ(EnvFrom({"oarlight", "--recover-proxy"}).CommandLineTail(), "--recover-proxy");
  // An argument is quoted only where it needs it. Without the quotes the trailing blank would look
  // like a separator, and this would read the same as the plain option.
  EXPECT_EQ(EnvFrom({"oarlight", "--recover-proxy "}).CommandLineTail(), "\"--recover-proxy \"");
  EXPECT_EQ(EnvFrom({"oarlight"}).CommandLineTail(), "");
  auto env = EnvFrom({"oarlight", "a b", "", "c\"d\\"});
  // The round trip covers a blank, an empty argument, and a quote together with a trailing
  // backslash: splitting the joined tail must give back the same list.
  EXPECT_EQ(SplitCommandLine(env.CommandLineTail()), env.Arguments());
}

TEST(LinuxProcessEnv, DescribesTheRunningProcess) {
  auto env = EnvFrom({"ignored"});
  auto exe = env.ExecutablePath();
  ASSERT_TRUE(exe.ok());
  // The path comes from the kernel's link to the running program, not from argv[0], which is
  // "ignored" here.
  EXPECT_EQ(*exe, std::filesystem::canonical("/proc/self/exe").string());
  EXPECT_EQ(env.ProcessId(), static_cast<uint32_t>(getpid()));
  auto cwd = env.CurrentDirectory();
  ASSERT_TRUE(cwd.ok());
  EXPECT_EQ(*cwd, std::filesystem::current_path().string());
  EXPECT_EQ(ExecutableSuffix(), "");
}

TEST(LinuxProcessEnv, GetVariableTellsUnsetFromEmpty) {
  auto env = EnvFrom({"oarlight"});
  unsetenv("FERROWYN_TEST_VARIABLE");
  // The object was made before the variable changed, so each call has to look at the current
  // environment and not at a copy from construction.
  EXPECT_EQ(env.GetVariable("FERROWYN_TEST_VARIABLE"), std::nullopt);
  setenv("FERROWYN_TEST_VARIABLE", "", 1);
  EXPECT_EQ(env.GetVariable("FERROWYN_TEST_VARIABLE"), "");
  setenv("FERROWYN_TEST_VARIABLE", "value", 1);
  EXPECT_EQ(env.GetVariable("FERROWYN_TEST_VARIABLE"), "value");
}

TEST(LinuxProcessEnv, LocalAppDataFallsBackToTheXdgDataFolder) {
  auto env = EnvFrom({"oarlight"});
  setenv("HOME", "/home/tester", 1);
  setenv("XDG_DATA_HOME", "/xdg/data", 1);
  setenv("LOCALAPPDATA", "/local/app/data", 1);
  EXPECT_EQ(env.GetVariable("LOCALAPPDATA"), "/local/app/data");
  unsetenv("LOCALAPPDATA");
  EXPECT_EQ(env.GetVariable("LOCALAPPDATA"), "/xdg/data");
  // An empty LOCALAPPDATA falls back just like an unset one, although other variables keep the two
  // apart.
  setenv("LOCALAPPDATA", "", 1);
  EXPECT_EQ(env.GetVariable("LOCALAPPDATA"), "/xdg/data");
  unsetenv("XDG_DATA_HOME");
  // With XDG_DATA_HOME gone too, the default is .local/share below HOME. Without HOME there is
  // nothing to build on, and the variable counts as unset.
  EXPECT_EQ(env.GetVariable("LOCALAPPDATA"), "/home/tester/.local/share");
  unsetenv("HOME");
  EXPECT_EQ(env.GetVariable("LOCALAPPDATA"), std::nullopt);
}

}  // namespace
}  // namespace ferrowyn
