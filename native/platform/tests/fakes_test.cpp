/*
 * Checks the fakes that other tests rely on: that they keep to the contracts of the real services
 * and that their failure switches hit exactly the chosen call. For the file and settings fakes, a
 * short operation of three changes is run with the failure at step 1, 2 and 3, then at a step 4
 * that never comes.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "native/platform/fakes/fake_clock.h"
#include "native/platform/fakes/fake_durable_file.h"
#include "native/platform/fakes/fake_known_folders.h"
#include "native/platform/fakes/fake_process_env.h"
#include "native/platform/fakes/fake_secure_random.h"
#include "native/platform/fakes/fake_user_settings_store.h"

namespace ferrowyn {
namespace {

// SleepMs moves the time and is counted; AdvanceMs and SetNowMs only move the time. That gives 1 +
// 4 * 1000 = 4001 calls and 30000 + 8000 = 38000 ms slept, though the clock was set back to 7 in
// between. An update lost between threads would make the sums too small.
TEST(FakeClock, SleepAdvancesAtOnceAndCountsAcrossThreads) {
  FakeClock clock(1000);
  clock.SleepMs(30000);
  EXPECT_EQ(clock.NowMs(), 31000u);
  clock.AdvanceMs(5);
  clock.SetNowMs(7);
  EXPECT_EQ(clock.NowMs(), 7u);

  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) clock.SleepMs(2);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(clock.NowMs(), 7u + 8000u);
  EXPECT_EQ(clock.SleepCalls(), 4001u);
  EXPECT_EQ(clock.SleptMs(), 38000u);
}

// A small operation with three mutating steps, as callers under test have.
OsStatus SaveTwoFiles(DurableFile& files) {
  // Returning at the first failure keeps the call numbers fixed: the folder is call 1, file a call
  // 2 and file b call 3.
  if (auto status = files.CreateDirectories("/root/runtime"); !status) return status;
  if (auto status = files.Write("/root/runtime/a", "A"); !status) return status;
  return files.Write("/root/runtime/b", "B");
}

TEST(FakeDurableFile, FailsTheChosenMutatingCallAndChangesNothing) {
  for (uint64_t k = 1; k <= 3; ++k) {
    FakeDurableFile files;
    files.FailMutatingCall(k, win::kDiskFull);
    OsStatus status = SaveTwoFiles(files);
    ASSERT_FALSE(status.ok()) << k;
    EXPECT_EQ(status.error(), win::kDiskFull);
    // The failing call is counted as well. For k = 2 the folder exists (2 > 1), file a does not (2
    // > 2 is false), and b was never tried.
    EXPECT_EQ(files.MutatingCalls(), k);
    EXPECT_EQ(files.HasDirectory("/root/runtime"), k > 1);
    EXPECT_EQ(files.File("/root/runtime/a").has_value(), k > 2);
    EXPECT_FALSE(files.File("/root/runtime/b").has_value());
  }
  FakeDurableFile files;
  files.FailMutatingCall(4, win::kDiskFull);
  EXPECT_TRUE(SaveTwoFiles(files).ok());
  // The parent was made along with /root/runtime.
  EXPECT_TRUE(files.HasDirectory("/root"));
  EXPECT_TRUE(files.Exists("/root/runtime/b"));
}

TEST(FakeDurableFile, FollowsTheFileContract) {
  FakeDurableFile files;
  EXPECT_EQ(files.Read("/x", 10).error(), win::kFileNotFound);
  files.SetFile("/x", "0123456789");
  EXPECT_EQ(*files.Read("/x", 10), "0123456789");
  EXPECT_EQ(files.Read("/x", 9).error(), win::kInvalidData);
  files.FailReads(win::kAccessDenied);
  EXPECT_EQ(files.Read("/x", 10).error(), win::kAccessDenied);
  // kSuccess switches the read failure off again.
  files.FailReads(win::kSuccess);
  EXPECT_TRUE(files.Remove("/x").ok());
  EXPECT_TRUE(files.Remove("/x").ok());
  EXPECT_FALSE(files.Exists("/x"));

  // Unlike FailMutatingCall, this fails every change from the given number on. Counting from
  // MutatingCalls() + 1 starts with the next call, however many came before.
  files.FailMutatingCallsFrom(files.MutatingCalls() + 1, win::kAccessDenied);
  EXPECT_EQ(files.Write("/y", "y").error(), win::kAccessDenied);
  // Removing a missing file normally succeeds, so this error comes from the switch.
  EXPECT_EQ(files.Remove("/y").error(), win::kAccessDenied);
  EXPECT_FALSE(files.Exists("/y"));
}

// The && stops at the first failure, so the three changes are always calls 1, 2 and 3 as far as
// they are reached.
bool ApplyThreeValues(UserSettingsStore& store) {
  return store.WriteDword("K", "ProxyEnable", 1) && store.WriteString("K", "ProxyServer", "p") &&
         store.DeleteValue("K", "AutoConfigURL");
}

TEST(FakeUserSettingsStore, FailsTheChosenMutatingCallAndChangesNothing) {
  for (uint64_t k = 1; k <= 3; ++k) {
    FakeUserSettingsStore store;
    store.SeedString("K", "AutoConfigURL", "pac");
    store.FailMutatingCall(k);
    EXPECT_FALSE(ApplyThreeValues(store)) << k;
    // Equal to k only because SeedString is not counted as a change.
    EXPECT_EQ(store.MutatingCalls(), k);
    EXPECT_EQ(store.Contains("K", "ProxyEnable"), k > 1);
    EXPECT_EQ(store.Contains("K", "ProxyServer"), k > 2);
    // Holds for k = 3 too, where the delete itself is the call that fails.
    EXPECT_EQ(store.ReadString("K", "AutoConfigURL"), "pac");
  }
  FakeUserSettingsStore store;
  store.FailMutatingCall(4);
  EXPECT_TRUE(ApplyThreeValues(store));
  // AutoConfigURL is deleted, which leaves ProxyEnable and ProxyServer.
  EXPECT_EQ(store.ValueCount(), 2u);
}

TEST(FakeUserSettingsStore, FollowsTheStoreContractAndItsSwitches) {
  FakeUserSettingsStore store;
  ASSERT_TRUE(store.WriteString("K", "V", "1"));
  // A value of the other type reads as absent; the text "1" is not converted to a number.
  EXPECT_EQ(store.ReadDword("K", "V"), std::nullopt);
  EXPECT_EQ(store.ReadString("K", "V"), "1");
  EXPECT_TRUE(store.DeleteValue("K", "missing"));

  store.SetReadsFail(true);
  EXPECT_EQ(store.ReadString("K", "V"), std::nullopt);
  store.SetReadsFail(false);

  store.SetCanOpen(false);
  EXPECT_FALSE(store.CanOpenForReadWrite("K"));
  EXPECT_FALSE(store.WriteDword("K", "V", 2));
  store.SetCanOpen(true);
  // The refused write left the earlier string in place.
  EXPECT_EQ(store.ReadString("K", "V"), "1");

  store.NotifySettingsChanged();
  store.NotifySettingsChanged();
  EXPECT_EQ(store.SettingsChangedCount(), 2u);
}

TEST(FakeSecureRandomAndFolders, GiveChosenValuesOrFailures) {
  FakeSecureRandom random({1, 2, 3});
  std::vector<uint8_t> out(5, 0);
  ASSERT_TRUE(random.Fill(out).ok());
  // The given bytes repeat until the buffer is full, starting over after the third.
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 1, 2}));
  random.FailWith(win::kGenFailure);
  std::vector<uint8_t> untouched(2, 9);
  EXPECT_EQ(random.Fill(untouched).error(), win::kGenFailure);
  // A failing Fill leaves the buffer alone, yet counts as a call below.
  EXPECT_EQ(untouched, (std::vector<uint8_t>{9, 9}));
  EXPECT_EQ(random.FillCalls(), 2u);

  FakeKnownFolders folders("/pf", "/pd");
  EXPECT_EQ(*folders.ProgramFiles(), "/pf");
  folders.FailProgramData(win::kFileNotFound);
  EXPECT_EQ(folders.ProgramData().error(), win::kFileNotFound);
  // Setting a folder also ends the failure chosen for it.
  folders.SetProgramData("/pd2");
  EXPECT_EQ(*folders.ProgramData(), "/pd2");
}

// Without a tail of its own, the fake joins its arguments, quoting where needed. A tail that was
// set wins but leaves Arguments() alone, so the two can disagree; std::nullopt goes back to the
// joined form.
TEST(FakeProcessEnv, TailFollowsTheArgumentsUnlessSet) {
  FakeProcessEnv env({"--recover-proxy "});
  EXPECT_EQ(env.CommandLineTail(), "\"--recover-proxy \"");
  env.SetCommandLineTail("--recover-proxy");
  EXPECT_EQ(env.CommandLineTail(), "--recover-proxy");
  EXPECT_EQ(env.Arguments(), std::vector<std::string>{"--recover-proxy "});
  env.SetCommandLineTail(std::nullopt);
  env.SetArguments({"a b"});
  EXPECT_EQ(env.CommandLineTail(), "\"a b\"");

  EXPECT_EQ(env.GetVariable("LOCALAPPDATA"), std::nullopt);
  // A variable set to an empty text differs from one that is not set.
  env.SetVariable("LOCALAPPDATA", "");
  EXPECT_EQ(env.GetVariable("LOCALAPPDATA"), "");
  env.FailExecutablePath(win::kInsufficientBuffer);
  EXPECT_EQ(env.ExecutablePath().error(), win::kInsufficientBuffer);
}

}  // namespace
}  // namespace ferrowyn
