/*
 * Tests the file-backed settings store of Linux, with a temporary folder for each case but the
 * last. The cases check typed values and deletion, then open a second store on the same folder to
 * prove that values come from disk, and fork children to prove that two processes can share it.
 * Later ones damage the file or block the folder and expect reads to find nothing and changes to
 * be refused. The last checks how environment variables choose the default folder.
 */
#include "native/platform/linux/user_settings_store_linux.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "native/platform/durable_file.h"
#include "native/platform/tests/temp_folder.h"

namespace ferrowyn {
namespace {

using testing::TempFolder;

constexpr char kInternetSettings[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Runs body in a forked child; the child's exit code is 0 when body returned true.
pid_t RunInChild(const std::function<bool()>& body) {
  // _exit leaves at once, without the exit handlers and buffer flushes inherited from the parent,
  // which would otherwise run a second time in the child.
  pid_t pid = fork();
  if (pid == 0) _exit(body() ? 0 : 1);
  return pid;
}

bool ChildSucceeded(pid_t pid) {
  int status = 0;
  // Waiting for the child to end also means that its writes are complete before the caller goes on
  // to read them.
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(LinuxUserSettingsStore, TypedValuesReadBackAndOtherTypesReadAsAbsent) {
  TempFolder dir;
  LinuxUserSettingsStore store(dir / "registry");
  EXPECT_EQ(store.ReadDword(kInternetSettings, "ProxyEnable"), std::nullopt);

  ASSERT_TRUE(store.WriteDword(kInternetSettings, "ProxyEnable", 4294967295u));
  ASSERT_TRUE(store.WriteString(kInternetSettings, "ProxyServer", ""));
  EXPECT_EQ(store.ReadDword(kInternetSettings, "ProxyEnable"), 4294967295u);
  EXPECT_EQ(store.ReadString(kInternetSettings, "ProxyServer"), "");  // present, empty
  EXPECT_EQ(store.ReadString(kInternetSettings, "ProxyEnable"), std::nullopt);
  EXPECT_EQ(store.ReadDword(kInternetSettings, "ProxyServer"), std::nullopt);

  // Rewriting with the other type replaces the value.
  ASSERT_TRUE(store.WriteString(kInternetSettings, "ProxyEnable", "1"));
  EXPECT_EQ(store.ReadDword(kInternetSettings, "ProxyEnable"), std::nullopt);
  EXPECT_EQ(store.ReadString(kInternetSettings, "ProxyEnable"), "1");

  // The same name under another key is another value.
  EXPECT_EQ(store.ReadString("Software\\Other", "ProxyEnable"), std::nullopt);
}

TEST(LinuxUserSettingsStore, DeleteOfAMissingValueSucceeds) {
  TempFolder dir;
  LinuxUserSettingsStore store(dir / "registry");
  EXPECT_TRUE(store.DeleteValue(kInternetSettings, "AutoConfigURL"));
  ASSERT_TRUE(store.WriteString(kInternetSettings, "AutoConfigURL", "http://pac"));
  ASSERT_TRUE(store.WriteDword(kInternetSettings, "ProxyEnable", 0));
  EXPECT_TRUE(store.DeleteValue(kInternetSettings, "AutoConfigURL"));
  EXPECT_EQ(store.ReadString(kInternetSettings, "AutoConfigURL"), std::nullopt);
  EXPECT_EQ(store.ReadDword(kInternetSettings, "ProxyEnable"), 0u);
  EXPECT_TRUE(store.DeleteValue(kInternetSettings, "AutoConfigURL"));
}

TEST(LinuxUserSettingsStore, AwkwardTextsSurviveARestart) {
  TempFolder dir;
  // These hold what a line-based file with escapes can confuse: quotes, backslashes, line ends,
  // tabs, control bytes and UTF-8. The last holds a literal backslash before x41 and must not come
  // back as the letter A.
  const std::string texts[] = {
      "quote\" back\\slash \\n not a newline",
      "line\nbreak\r\ttab",
      std::string("\x01\x1f\x7f", 3),
      "\xE6\xBE\x9C\xE5\xB8\x86 UTF-8",
      "\\x41 looks like an escape",
  };
  const std::string key_with_tab = "Key\twith\ttabs\\and\nlines";
  {
    LinuxUserSettingsStore store(dir / "registry");
    for (size_t i = 0; i < std::size(texts); ++i) {
      ASSERT_TRUE(store.WriteString(key_with_tab, "name " + std::to_string(i), texts[i]));
      // Each text serves as a name too, since names and keys pass through the file just as values
      // do.
      ASSERT_TRUE(store.WriteString(kInternetSettings, texts[i], "named by text"));
    }
    ASSERT_TRUE(store.WriteDword(kInternetSettings, "", 7));  // the default value
  }
  // The first store is gone by now, so these values can only come from the file.
  LinuxUserSettingsStore reopened(dir / "registry");
  for (size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ(reopened.ReadString(key_with_tab, "name " + std::to_string(i)), texts[i]);
    EXPECT_EQ(reopened.ReadString(kInternetSettings, texts[i]), "named by text");
  }
  EXPECT_EQ(reopened.ReadDword(kInternetSettings, ""), 7u);
}

TEST(LinuxUserSettingsStore, ValuesWrittenByAnotherProcessAreSeen) {
  TempFolder dir;
  std::string folder = dir / "registry";
  pid_t child = RunInChild([&] {
    LinuxUserSettingsStore store(folder);
    store.NotifySettingsChanged();
    return store.WriteDword(kInternetSettings, "ProxyEnable", 1) &&
           store.WriteString(kInternetSettings, "ProxyServer", "127.0.0.1:7890");
  });
  ASSERT_TRUE(ChildSucceeded(child));
  LinuxUserSettingsStore store(folder);
  EXPECT_EQ(store.ReadDword(kInternetSettings, "ProxyEnable"), 1u);
  EXPECT_EQ(store.ReadString(kInternetSettings, "ProxyServer"), "127.0.0.1:7890");
  // The count is kept where both processes see it: the notice was sent by a store object in the
  // child.
  EXPECT_EQ(store.SettingsChangedCount(), 1u);
}

TEST(LinuxUserSettingsStore, ConcurrentWritersInTwoProcessesLoseNothing) {
  TempFolder dir;
  std::string folder = dir / "registry";
  constexpr int kPerWriter = 150;
  auto write_all = [&](const std::string& prefix) {
    LinuxUserSettingsStore store(folder);
    for (int i = 0; i < kPerWriter; ++i) {
      std::string name = prefix + std::to_string(i);
      if (!store.WriteString("Software\\Test", name, "value of " + name)) return false;
      // The # suffix gives the number a name of its own; under the same name it would replace the
      // string.
      if (!store.WriteDword("Software\\Test", name + "#", static_cast<uint32_t>(i))) return false;
      store.NotifySettingsChanged();
    }
    return true;
  };
  // The child is forked first so that both writers run at the same time and contend for one file.
  pid_t child = RunInChild([&] { return write_all("child-"); });
  // The result is kept rather than asserted at once, so that the child is waited for even when the
  // parent's writes fail.
  bool parent_ok = write_all("parent-");
  ASSERT_TRUE(ChildSucceeded(child));
  ASSERT_TRUE(parent_ok);

  LinuxUserSettingsStore store(folder);
  for (const std::string prefix : {"child-", "parent-"}) {
    for (int i = 0; i < kPerWriter; ++i) {
      std::string name = prefix + std::to_string(i);
      ASSERT_EQ(store.ReadString("Software\\Test", name), "value of " + name);
      ASSERT_EQ(store.ReadDword("Software\\Test", name + "#"), static_cast<uint32_t>(i));
    }
  }
  // Two writers with 150 notices each make 300; a lost update would leave the count lower.
  EXPECT_EQ(store.SettingsChangedCount(), 2u * kPerWriter);
}

TEST(LinuxUserSettingsStore, CorruptStoreReadsAbsentAndIsNeverOverwritten) {
  TempFolder dir;
  std::string folder = dir / "registry";
  LinuxUserSettingsStore store(folder);
  ASSERT_TRUE(store.WriteDword(kInternetSettings, "ProxyEnable", 1));
  ASSERT_TRUE(store.CanOpenForReadWrite(kInternetSettings));
  std::string path = folder + "/" + LinuxUserSettingsStore::StoreFileName();
  std::string good = *SystemDurableFile().Read(path, 1 << 20);

  // Among the ways to break the format, 4294967296 is one more than 32 bits hold, 01 has a leading
  // zero, and the last entry repeats all that follows the first line of the good file, so its
  // value appears twice. One bad line spoils the whole store, even though the good lines before it
  // are intact.
  const std::string damaged[] = {
      "",
      "not a store\n",
      good + "dword\tk\tn\t4294967296\n",  // out of range
      good + "dword\tk\tn\t01\n",
      good + "string\tk\tn\tbad \\q escape\n",
      good + "string\tk\tn\tunterminated",
      good + "string\tk\tn\n",
      good + "qword\tk\tn\t1\n",
      good + good.substr(good.find('\n') + 1),  // the same value twice
  };
  for (const auto& bytes : damaged) {
    ASSERT_TRUE(SystemDurableFile().Write(path, bytes).ok());
    // The same store object wrote this value earlier, so it has to look at the file again on each
    // call rather than answer from memory.
    EXPECT_EQ(store.ReadDword(kInternetSettings, "ProxyEnable"), std::nullopt);
    EXPECT_FALSE(store.WriteDword(kInternetSettings, "ProxyEnable", 0));
    EXPECT_FALSE(store.DeleteValue(kInternetSettings, "ProxyEnable"));
    EXPECT_FALSE(store.CanOpenForReadWrite(kInternetSettings));
    EXPECT_EQ(*SystemDurableFile().Read(path, 1 << 20), bytes) << "the damaged file was replaced";
  }
}

TEST(LinuxUserSettingsStore, FolderThatCannotBeCreatedFailsEveryCall) {
  TempFolder dir;
  ASSERT_TRUE(SystemDurableFile().Write(dir / "file", "x").ok());
  // The parent of this path is a regular file, so no folder can be made below it.
  LinuxUserSettingsStore store(dir / "file/registry");
  EXPECT_FALSE(store.WriteDword(kInternetSettings, "ProxyEnable", 1));
  EXPECT_FALSE(store.DeleteValue(kInternetSettings, "ProxyEnable"));
  EXPECT_FALSE(store.CanOpenForReadWrite(kInternetSettings));
  EXPECT_EQ(store.ReadDword(kInternetSettings, "ProxyEnable"), std::nullopt);
}

TEST(LinuxUserSettingsStore, DefaultFolderFollowsTheVariables) {
  // Each step sets a stronger variable over the ones before: HOME alone, then XDG_CONFIG_HOME,
  // then FERROWYN_USER_REGISTRY, which is used as the folder itself with nothing appended.
  setenv("HOME", "/home/tester", 1);
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("FERROWYN_USER_REGISTRY");
  EXPECT_EQ(LinuxUserSettingsStore::DefaultFolder(), "/home/tester/.config/ferrowyn/registry");
  setenv("XDG_CONFIG_HOME", "/xdg/config", 1);
  EXPECT_EQ(LinuxUserSettingsStore::DefaultFolder(), "/xdg/config/ferrowyn/registry");
  setenv("FERROWYN_USER_REGISTRY", "/tmp/registry", 1);
  EXPECT_EQ(LinuxUserSettingsStore::DefaultFolder(), "/tmp/registry");
}

}  // namespace
}  // namespace ferrowyn
