// The real oarlight's command-line modes that need no window: the watcher refusing what it
// cannot watch, and the one-shot proxy recovery with and without a running instance.
#include <gtest/gtest.h>

#include "native/platform/durable_file.h"
#include "native/runner/runner_names.h"
#include "native/runner/tests/runner_sandbox.h"

namespace ferrowyn {
namespace {

using testing::RunnerSandbox;

constexpr uint32_t kExitWithinMs = 10000;

class OarlightModesTest : public ::testing::Test, public RunnerSandbox {
 protected:
  // Gives the program's exit code, or -2 if it could not be started. That stays apart from the -1
  // that ExitCodeWithin returns for a process still running at the time limit, so a failed
  // expectation shows which of the two happened.
  int RunToEnd(std::vector<std::string> arguments) {
    auto process = Start(FERROWYN_OARLIGHT, std::move(arguments));
    if (!process) return -2;
    return ExitCodeWithin(*process, kExitWithinMs);
  }
};

TEST_F(OarlightModesTest, AWatcherWithBadArgumentsEndsWithOne) {
  auto self = SystemProcessLauncher().Open(static_cast<uint32_t>(getpid()));
  ASSERT_TRUE(self);
  // The last case passes this process's real creation time, so the id and the time both match and
  // only the program itself can be the ground for refusal.
  auto self_time = (*self)->CreationTime();
  ASSERT_TRUE(self_time);
  // The cases cover missing and surplus values, an id of zero, a negative id, and 4294967296,
  // which is 2^32: cut to 32 bits it would turn into 0 instead of being seen as too large.
  const std::vector<std::vector<std::string>> cases = {
      {"--watch-parent"},
      {"--watch-parent", "1"},
      {"--watch-parent", "1", "2", "3"},
      {"--watch-parent", "0", "1"},
      {"--watch-parent", "-1", "1"},
      {"--watch-parent", "4294967296", "1"},
      // A live process that is not an oarlight.
      {"--watch-parent", std::to_string(getpid()), std::to_string(*self_time)},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    EXPECT_EQ(RunToEnd(arguments), 1);
  }
}

TEST_F(OarlightModesTest, RecoveryWithoutAJournalSucceeds) {
  EXPECT_EQ(RunToEnd({"--recover-proxy"}), 0);
}

TEST_F(OarlightModesTest, RecoveryReplaysALeftJournal) {
  SeedUserProxy();
  // Applied and never restored, this leaves the settings and the journal as a run that died while
  // connected would.
  ASSERT_TRUE(Proxy().Apply(17997).ok);
  ASSERT_EQ(ProxyEnable(), 1u);
  EXPECT_EQ(RunToEnd({"--recover-proxy"}), 0);
  EXPECT_TRUE(UserProxyBack());
  EXPECT_FALSE(JournalExists());
}

TEST_F(OarlightModesTest, RecoveryWhileAnInstanceRunsTouchesNothing) {
  SeedUserProxy();
  ASSERT_TRUE(Proxy().Apply(17997).ok);
  // This test plays the running instance by holding its mutex. The handle has to live until the
  // recovery has ended, and created_new shows that nobody else held the name before.
  auto instance = named_objects().CreateNamedMutex(kClientMutexName, true);
  ASSERT_TRUE(instance);
  ASSERT_TRUE(instance->created_new);
  const std::string store = folder() / ("registry/" + LinuxUserSettingsStore::StoreFileName());
  auto before = SystemDurableFile().Read(store, 1 << 20);
  auto journal_before = SystemDurableFile().Read(Proxy().ProxyJournalPath(), 1 << 20);
  ASSERT_TRUE(before);
  ASSERT_TRUE(journal_before);

  EXPECT_EQ(RunToEnd({"--recover-proxy"}), 1);
  auto after = SystemDurableFile().Read(store, 1 << 20);
  auto journal_after = SystemDurableFile().Read(Proxy().ProxyJournalPath(), 1 << 20);
  ASSERT_TRUE(after);
  ASSERT_TRUE(journal_after);
  EXPECT_EQ(*after, *before);
  EXPECT_EQ(*journal_after, *journal_before);
}

}  // namespace
}  // namespace ferrowyn
