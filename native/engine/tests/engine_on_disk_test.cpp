// The engine's files on the real file system and registry emulation, not on fakes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "native/engine/mihomo_config_writer.h"
#include "native/engine/system_proxy.h"
#include "native/engine/tests/golden_file.h"
#include "native/engine/tests/golden_settings.h"
#include "native/platform/fakes/fake_process_env.h"
#include "native/platform/linux/user_settings_store_linux.h"
#include "native/platform/tests/temp_folder.h"

namespace ferrowyn {
namespace {

using testing_support::GlobalProfile;
using testing_support::Golden;
using testing_support::kGoldenSettings;

// A file that cannot be opened reads as an empty string without any failure, so callers should
// compare with content that is not empty. Binary mode keeps line ends as they are stored.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the next call looks at it. Parent folders must already exist.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(EngineOnDisk, MihomoConfigCreatesFoldersAndReplacesALongerFile) {
  testing::TempFolder temp;
  // Only the temporary root exists at this point, so the writer has to create all four levels
  // below it.
  const std::string runtime = temp / "a/b/Ferrowyn/runtime";
  ConfigWriteResult first =
      WriteMihomoConfig(GlobalProfile(), runtime, "0123456789abcdef0123456789abcdef", 17997,
                        SystemDurableFile(), kGoldenSettings);
  ASSERT_TRUE(first.ok) << first.code;
  EXPECT_EQ(first.path, runtime + "/mihomo.yaml");

  // Filler meant to be longer than the config: a rewrite that did not cut the file would leave a
  // tail of x bytes and miss the golden.
  WriteFile(first.path, std::string(50000, 'x'));
  ConfigWriteResult second =
      WriteMihomoConfig(GlobalProfile(), runtime, "0123456789abcdef0123456789abcdef", 17997,
                        SystemDurableFile(), kGoldenSettings);
  ASSERT_TRUE(second.ok) << second.code;
  EXPECT_EQ(ReadFile(second.path), Golden("mihomo_global_system_proxy.yaml"));
}

TEST(EngineOnDisk, MihomoConfigFolderAndFileInTheWay) {
  testing::TempFolder temp;
  // With a regular file as the parent, creating the runtime folder fails, and the write is not
  // what gets reported.
  WriteFile(temp / "blocker", "a file where the folder should be");
  ConfigWriteResult no_folder = WriteMihomoConfig(GlobalProfile(), temp / "blocker/runtime", "s",
                                                  17997, SystemDurableFile(), kGoldenSettings);
  EXPECT_EQ(no_folder.code, "runtime_dir_unavailable");
  EXPECT_EQ(no_folder.message, "Unable to create runtime dir.");

  // Here the folder exists, so the first step passes; a directory bearing the config's own name
  // makes the write itself fail.
  std::filesystem::create_directories(temp / "runtime/mihomo.yaml");
  ConfigWriteResult no_file = WriteMihomoConfig(GlobalProfile(), temp / "runtime", "s", 17997,
                                                SystemDurableFile(), kGoldenSettings);
  EXPECT_EQ(no_file.code, "config_write_failed");
  EXPECT_EQ(no_file.message, "Unable to write Mihomo config.");
  EXPECT_TRUE(no_file.path.empty());
}

// Runs SystemProxy on a settings store and a journal that both live under one temporary folder.
// temp_ must stay declared before store_, because members are built in declaration order and
// store_ takes its path from temp_. LOCALAPPDATA decides where the journal goes.
class EngineOnDiskProxy : public ::testing::Test {
 protected:
  EngineOnDiskProxy() : store_(temp_ / "registry") {
    env_.SetVariable("LOCALAPPDATA", temp_ / "Local");
  }
  std::string JournalPath() { return temp_ / "Local/Ferrowyn/runtime/proxy.snapshot"; }

  testing::TempFolder temp_;
  LinuxUserSettingsStore store_;
  FakeProcessEnv env_;
};

TEST_F(EngineOnDiskProxy, JournalOnDiskAndRecoveryInAnotherObject) {
  const std::string key = SystemProxy::kInternetSettingsKey;
  // Originals that differ from anything Apply writes, so the checks after recovery can tell
  // restored values from leftovers.
  ASSERT_TRUE(store_.WriteDword(key, "ProxyEnable", 0));
  ASSERT_TRUE(store_.WriteString(key, "ProxyServer", "proxy.corp.example:8080"));
  ASSERT_TRUE(store_.WriteString(key, "AutoConfigURL", "http://wpad.corp.example/wpad.dat"));
  {
    // The object goes out of scope without Restore. The checks that follow rely on its destructor
    // leaving the applied settings and the journal in place.
    SystemProxy proxy(store_, SystemDurableFile(), env_);
    ASSERT_TRUE(proxy.Apply(7890).ok);
  }  // the process "ends" while applied
  EXPECT_EQ(ReadFile(JournalPath()), Golden("proxy_with_originals.snapshot"));
  EXPECT_EQ(store_.ReadString(key, "ProxyServer"), "http=127.0.0.1:7890;https=127.0.0.1:7890");

  // This object knows nothing of the earlier Apply; the journal on disk is its only source for the
  // old values.
  SystemProxy watcher(store_, SystemDurableFile(), env_);
  ASSERT_TRUE(watcher.RecoverFromJournal().ok);
  EXPECT_EQ(store_.ReadDword(key, "ProxyEnable"), 0u);
  EXPECT_EQ(store_.ReadString(key, "ProxyServer"), "proxy.corp.example:8080");
  EXPECT_EQ(store_.ReadString(key, "AutoConfigURL"), "http://wpad.corp.example/wpad.dat");
  // A replay that succeeded removes its journal, so the same originals are not put back a second
  // time over later changes.
  EXPECT_FALSE(std::filesystem::exists(JournalPath()));
  EXPECT_GE(store_.SettingsChangedCount(), 2u);
}

TEST_F(EngineOnDiskProxy, FolderOrOversizeAtTheJournalPathIsInvalidAndKept) {
  // Makes the journal path itself a directory, not just its parents.
  std::filesystem::create_directories(JournalPath());
  SystemProxy proxy(store_, SystemDurableFile(), env_);
  ProxyResult folder = proxy.RecoverFromJournal();
  EXPECT_EQ(folder.code, "proxy_journal_invalid");
  EXPECT_TRUE(std::filesystem::is_directory(JournalPath()));

  // Frees the name for a regular file; remove deletes a directory only when it is empty.
  std::filesystem::remove(JournalPath());
  // One byte more than 64 KiB. Reading the same bytes back afterwards shows that the refused
  // journal was neither deleted nor rewritten.
  const std::string oversize(65537, ' ');
  WriteFile(JournalPath(), oversize);
  EXPECT_EQ(proxy.RecoverFromJournal().code, "proxy_journal_invalid");
  EXPECT_EQ(ReadFile(JournalPath()), oversize);

  // A file in place of the runtime folder means there is no journal.
  testing::TempFolder other;
  WriteFile(other / "Ferrowyn", "not a folder");
  env_.SetVariable("LOCALAPPDATA", other.path());
  SystemProxy no_journal(store_, SystemDurableFile(), env_);
  EXPECT_TRUE(no_journal.RecoverFromJournal().ok);
}

// A journal that is there but that this user may not read: invalid, and kept.
TEST_F(EngineOnDiskProxy, AnUnreadableJournalIsInvalidAndKept) {
  {
    SystemProxy proxy(store_, SystemDurableFile(), env_);
    ASSERT_TRUE(proxy.Apply(7890).ok);
  }
  // Clears all permission bits: the journal still exists, but opening it fails for a user who is
  // not root.
  ASSERT_EQ(::chmod(JournalPath().c_str(), 0), 0);
  // Builds a new SystemProxy each time, so the answer depends on the disk alone. Both branches
  // below use it, one of them in a child process.
  const auto replay_code = [this] {
    SystemProxy replay(store_, SystemDurableFile(), env_);
    return replay.RecoverFromJournal().code;
  };
  if (::geteuid() != 0) {
    EXPECT_EQ(replay_code(), "proxy_journal_invalid");
  } else {
    // Root reads any file: the replay runs in a child that gave root up, through folders it
    // may pass.
    for (const std::string& folder : {temp_.path(), temp_ / "Local", temp_ / "Local/Ferrowyn",
                                     temp_ / "Local/Ferrowyn/runtime"}) {
      // 0711 lets other users pass through a folder without listing it. Without this the child
      // would be stopped at a folder, and the journal's own mode would not be tested.
      ASSERT_EQ(::chmod(folder.c_str(), 0711), 0) << folder;
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves only through _exit, so it does not return into the test runner or run the
    // fixture's destructors on files the parent still uses. Its exit code is the answer: 0 for the
    // expected code, 1 for another, 77 if root could not be given up.
    if (child == 0) {
      constexpr uid_t kNobody = 65534;
      // The group goes first, because after the user id is dropped the process may no longer
      // change its groups. Setting real, effective and saved ids leaves no way back to root.
      if (::setresgid(kNobody, kNobody, kNobody) != 0 ||
          ::setresuid(kNobody, kNobody, kNobody) != 0) {
        ::_exit(77);
      }
      ::_exit(replay_code() == "proxy_journal_invalid" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WEXITSTATUS has a meaning only after a normal exit; a child killed by a signal fails here.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "root cannot be given up here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the replay did not report proxy_journal_invalid";
  }
  EXPECT_TRUE(std::filesystem::exists(JournalPath()));
}

// mihomo.yaml holds the user's server credential and keys, the journal the user's proxy: other
// local users may read neither, whatever the umask.
TEST_F(EngineOnDiskProxy, RunnerFilesAndFoldersAreTheUsersAloneWhateverTheUmask) {
  // lstat reports on the path itself, not on a link's target. The mask drops the file type bits,
  // and 07777 for a failed call matches no expected mode, so a missing file fails the check.
  const auto mode_of = [](const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 07777u;
  };
  // A folder requested with 0777 would become 0755 under umask 022 and stay 0777 under umask 0.
  // Getting 0700 in both rounds therefore needs an explicit mode.
  for (const mode_t mask : {mode_t{022}, mode_t{0}}) {
    SCOPED_TRACE(mask == 0 ? "umask 000" : "umask 022");
    testing::TempFolder local;
    env_.SetVariable("LOCALAPPDATA", local / "Local");
    const std::string runtime = local / "Local/Ferrowyn/runtime";
    // The umask belongs to the whole process. Results are kept in variables and asserted only
    // after it is put back, since a failing ASSERT returns at once and would leave the changed
    // mask to later tests.
    const mode_t previous = ::umask(mask);
    SystemProxy proxy(store_, SystemDurableFile(), env_);
    const bool applied = proxy.Apply(7890).ok;
    const ConfigWriteResult config = WriteMihomoConfig(
        GlobalProfile(), runtime, "0123456789abcdef0123456789abcdef", 7890, SystemDurableFile(),
        kGoldenSettings);
    ::umask(previous);
    ASSERT_TRUE(applied);
    ASSERT_TRUE(config.ok) << config.code;

    EXPECT_EQ(mode_of(local / "Local"), 0700u);
    EXPECT_EQ(mode_of(local / "Local/Ferrowyn"), 0700u);
    EXPECT_EQ(mode_of(runtime), 0700u);
    EXPECT_EQ(mode_of(config.path), 0600u);
    EXPECT_EQ(mode_of(runtime + "/proxy.snapshot"), 0600u);
    // store_ is shared by both rounds, so the settings are put back before the next Apply records
    // its originals.
    ASSERT_TRUE(proxy.Restore().ok);
  }
}

}  // namespace
}  // namespace ferrowyn
