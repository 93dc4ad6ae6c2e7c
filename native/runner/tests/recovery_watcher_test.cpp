// The recovery watcher on both sides with the platform's fakes: the handshake, the checks of the
// watched runner, the mutex and the replay.
#include "native/runner/recovery_watcher.h"

#include <gtest/gtest.h>

#include "native/runner/process_identity.h"
#include "native/runner/runner_names.h"
#include "native/runner/tests/recovery_fixture.h"

namespace ferrowyn {
namespace {

using testing::RecoveryFixture;

// Id and creation time together name the watched runner. Some tests spell them out as "77" and
// "123456", so a change here has to be made there too.
constexpr uint32_t kRunnerId = 77;
constexpr uint64_t kRunnerTime = 123456;

// Plays the runner's side for a watcher that runs inside the test: the constructor adds the
// runner's process and creates the ready event, then Watch() runs the watcher to its end and
// returns its exit code. A test changes the runner or the leftovers before that call.
class WatchParentTest : public ::testing::Test, public RecoveryFixture {
 protected:
  WatchParentTest() {
    runner_ = launcher.AddProcess(kRunnerId);
    runner_->SetCreationTime(OsResult<uint64_t>::Ok(kRunnerTime));
    runner_->SetImagePath(OsResult<std::string>::Ok(kOwnPath));
    runner_->EndsWithin(0, 137);  // it is killed while watched
    // The name is derived from the runner's id and creation time, so the watcher reaches this
    // event only when it builds the name from the same pair.
    auto event = named_objects.CreateNamedEvent(RecoveryEventName(kRunnerId, kRunnerTime));
    if (!event) std::abort();
    ready_ = std::move(event).value();
  }

  // The defaults name the runner set up above; a test passes its own text to name another process
  // or to write the numbers differently.
  int Watch(const std::string& id = std::to_string(kRunnerId),
            const std::string& time = std::to_string(kRunnerTime)) {
    return RunWatchParent({kWatchParentArgument, id, time}, platform);
  }

  std::shared_ptr<FakeProcessState> runner_;
  // Owned here as the runner would own it: tests read from it whether the watcher confirmed, and
  // resetting it takes the event away.
  std::unique_ptr<NamedEvent> ready_;
};

TEST_F(WatchParentTest, AfterTheRunnerEndsTheProxyIsRestoredAndTheConfigRemoved) {
  ConnectedRunnerLeftovers();
  ASSERT_TRUE(ProxyIsOurs());

  EXPECT_EQ(Watch(), 0);
  EXPECT_TRUE(ready_->IsSignalled());
  EXPECT_TRUE(UserProxyBack());
  EXPECT_FALSE(JournalExists());
  EXPECT_FALSE(files.Exists(kConfigPath));
  // The instance mutex is needed just for the replay and must be free again afterwards, or the
  // next runner could not start.
  EXPECT_FALSE(named_objects.IsOwnedHere(kClientMutexName));
  // The wait on the runner has no limit.
  ASSERT_FALSE(runner_->wait_timeouts().empty());
  EXPECT_EQ(runner_->wait_timeouts().back(), kInfiniteWait);
}

// What makes the exit a normal one here is the missing journal. The replay then counts as a
// success, and the left-over config is still removed.
TEST_F(WatchParentTest, ANormalExitLeavesNothingToReplay) {
  files.SetFile(kConfigPath, "left over\n");
  EXPECT_EQ(Watch(), 0);
  EXPECT_FALSE(files.Exists(kConfigPath));
}

// The fixture's own path is all lower case, so this passes only if the two image paths are
// compared without regard to case.
TEST_F(WatchParentTest, ParentWithAnImagePathInOtherLetterCaseIsAccepted) {
  runner_->SetImagePath(OsResult<std::string>::Ok("/FAKE/Bin/OarLight"));
  EXPECT_EQ(Watch(), 0);
  EXPECT_TRUE(ready_->IsSignalled());
}

TEST_F(WatchParentTest, MalformedArgumentsEndAtOnce) {
  // Covers a wrong argument count, a mode name in other letter case, and numbers that are zero,
  // signed, padded with blanks, empty or followed by letters. The two long ones are one past the
  // largest value of their type: 4294967296 is 2^32 for the id, 18446744073709551616 is 2^64 for
  // the creation time.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--watch-parent"},
      {"--watch-parent", "77"},
      {"--watch-parent", "77", "123456", "extra"},
      {"--Watch-Parent", "77", "123456"},
      {"--watch-parent", "0", "123456"},
      {"--watch-parent", "-77", "123456"},
      {"--watch-parent", "+77", "123456"},
      {"--watch-parent", " 77", "123456"},
      {"--watch-parent", "77 ", "123456"},
      {"--watch-parent", "", "123456"},
      {"--watch-parent", "4294967296", "123456"},
      {"--watch-parent", "77", ""},
      {"--watch-parent", "77", "12x"},
      {"--watch-parent", "77", "18446744073709551616"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    EXPECT_EQ(RunWatchParent(arguments, platform), 1);
    EXPECT_FALSE(ready_->IsSignalled());
    // No recorded wait means that the arguments were refused before the runner was waited on,
    // although a valid process 77 exists.
    EXPECT_TRUE(runner_->wait_timeouts().empty());
  }
}

TEST_F(WatchParentTest, LeadingZerosNameTheSameRunner) {
  // "0077" has to be read as decimal 77; read as octal it would be 63, which is no process here.
  // The event is found as well, since its name is made from the parsed numbers and not from the
  // text.
  EXPECT_EQ(Watch("0077", "0123456"), 0);
  EXPECT_TRUE(ready_->IsSignalled());
}

TEST_F(WatchParentTest, AProcessThatIsNotTheRunnerIsLeftAlone) {
  struct Case {
    const char* what;
    // Applied after a complete and valid setup, so that each case has a single fact wrong and the
    // refusal can come from nothing else.
    std::function<void(RecoveryFixture&, FakeProcessState&)> change;
  };
  const std::vector<Case> cases = {
      {"another creation time",
       [](RecoveryFixture&, FakeProcessState& p) {
         p.SetCreationTime(OsResult<uint64_t>::Ok(kRunnerTime + 1));
       }},
      {"creation time unknown",
       [](RecoveryFixture&, FakeProcessState& p) {
         p.SetCreationTime(OsResult<uint64_t>::Fail(win::kAccessDenied));
       }},
      {"another program",
       [](RecoveryFixture&, FakeProcessState& p) {
         p.SetImagePath(OsResult<std::string>::Ok("/usr/bin/sleep"));
       }},
      {"image path unreadable",
       [](RecoveryFixture&, FakeProcessState& p) {
         p.SetImagePath(OsResult<std::string>::Fail(win::kAccessDenied));
       }},
      {"own path unknown",
       [](RecoveryFixture& f, FakeProcessState&) { f.env.FailExecutablePath(win::kGenFailure); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A world of its own for each case, as a changed path or creation time would otherwise carry
    // over into the next one.
    RecoveryFixture fresh;
    auto runner = fresh.launcher.AddProcess(kRunnerId);
    runner->SetCreationTime(OsResult<uint64_t>::Ok(kRunnerTime));
    runner->SetImagePath(OsResult<std::string>::Ok(kOwnPath));
    // A wait on this process would succeed at once, so the exit code 1 below has to come from the
    // checks made before the wait.
    runner->EndsWithin(0, 0);
    auto ready = fresh.named_objects.CreateNamedEvent(RecoveryEventName(kRunnerId, kRunnerTime));
    ASSERT_TRUE(ready);
    fresh.ConnectedRunnerLeftovers();
    c.change(fresh, *runner);

    EXPECT_EQ(RunWatchParent({kWatchParentArgument, "77", "123456"}, fresh.platform), 1);
    EXPECT_FALSE((*ready)->IsSignalled());
    EXPECT_TRUE(runner->running());
    EXPECT_TRUE(fresh.ProxyIsOurs());
    EXPECT_TRUE(fresh.files.Exists(kConfigPath));
  }
}

TEST_F(WatchParentTest, NoSuchProcessOrNoReadyEventEndsWithOne) {
  // No process with id 78 was added. The second call names the right runner but finds no event to
  // confirm with, and so ends before it waits.
  EXPECT_EQ(Watch("78"), 1);
  ready_.reset();  // the event's name goes with its creator
  EXPECT_EQ(Watch(), 1);
  EXPECT_TRUE(runner_->wait_timeouts().empty());
}

// The event is signalled all the same, because the watcher confirms before it starts to wait. A
// failed wait does not prove that the runner has ended, and a replay could take the proxy from one
// still running.
TEST_F(WatchParentTest, AFailedWaitForTheRunnerReplaysNothing) {
  runner_->EndsWithin(std::nullopt, 0);  // the fake's wait then fails
  ConnectedRunnerLeftovers();
  EXPECT_EQ(Watch(), 1);
  EXPECT_TRUE(ready_->IsSignalled());
  EXPECT_TRUE(ProxyIsOurs());
  EXPECT_TRUE(files.Exists(kConfigPath));
}

TEST_F(WatchParentTest, ANewRunnerHoldingTheInstanceReplaysInstead) {
  ConnectedRunnerLeftovers();
  ASSERT_TRUE(named_objects.HoldElsewhere(kClientMutexName));
  EXPECT_EQ(Watch(), 1);
  EXPECT_TRUE(ProxyIsOurs());
  EXPECT_TRUE(JournalExists());
  EXPECT_TRUE(files.Exists(kConfigPath));
}

// A new runner that ends within the watcher's 15 s is waited for; one that holds on longer
// replays the journal itself.
TEST_F(WatchParentTest, TheInstanceIsWaitedForFifteenSeconds) {
  // The two sides of the limit: a release after exactly 15000 ms still counts as in time, one
  // after 15001 ms does not.
  for (const uint32_t released_after_ms : {15000u, 15001u}) {
    SCOPED_TRACE(released_after_ms);
    // Set up again in each pass, since the pass that is in time restores the proxy and removes the
    // journal and the config.
    ConnectedRunnerLeftovers();
    ASSERT_TRUE(named_objects.HoldElsewhere(kClientMutexName));
    named_objects.ReleaseElsewhereAfter(kClientMutexName, released_after_ms);
    const bool in_time = released_after_ms <= 15000;
    EXPECT_EQ(Watch(), in_time ? 0 : 1);
    EXPECT_EQ(UserProxyBack(), in_time);
    EXPECT_EQ(JournalExists(), !in_time);
    named_objects.ReleaseElsewhere(kClientMutexName);
  }
}

// An abandoned mutex is one whose owner ended without releasing it. Ownership still passes to the
// watcher, which therefore has to release it like any other.
TEST_F(WatchParentTest, AnAbandonedInstanceMutexCountsAsObtained) {
  ConnectedRunnerLeftovers();
  ASSERT_TRUE(named_objects.HoldElsewhere(kClientMutexName));
  named_objects.AbandonElsewhere(kClientMutexName);
  EXPECT_EQ(Watch(), 0);
  EXPECT_TRUE(UserProxyBack());
  EXPECT_FALSE(named_objects.IsOwnedHere(kClientMutexName));
}

TEST_F(WatchParentTest, AFailedReplayKeepsTheConfig) {
  ConnectedRunnerLeftovers();
  // Replaces the valid journal with text that cannot be replayed. The config then stays in place,
  // but the mutex is released on this path too.
  files.SetFile(SystemProxy(settings, files, env).ProxyJournalPath(), "not a journal");
  EXPECT_EQ(Watch(), 1);
  EXPECT_TRUE(files.Exists(kConfigPath));
  EXPECT_FALSE(named_objects.IsOwnedHere(kClientMutexName));
}

TEST_F(WatchParentTest, WithoutLocalAppDataNothingIsReplayedOrRemoved) {
  // The per-user folder is taken from this variable, so without it the watcher cannot tell where
  // the journal and the config are.
  env.UnsetVariable("LOCALAPPDATA");
  files.SetFile(kConfigPath, "left over\n");
  EXPECT_EQ(Watch(), 1);
  EXPECT_TRUE(files.Exists(kConfigPath));
}

// The other side of the handshake: here the fixture's own process is the runner, and the start
// handler stands in for the watcher that it launches.
class StartWatcherTest : public ::testing::Test, public RecoveryFixture {
 protected:
  std::string EventName() const { return RecoveryEventName(kOwnId, kOwnCreationTime); }
};

TEST_F(StartWatcherTest, TheWatcherIsThisExecutableAndConfirms) {
  // The handler runs as part of the start and sets the event at that point, so the runner has to
  // create the event before it starts the watcher.
  launcher.SetStartHandler([this](const ProcessStartOptions&, FakeProcessState&) {
    named_objects.SetEventElsewhere(EventName());
    return OsStatus::Ok();
  });
  EXPECT_TRUE(StartRecoveryWatcher(platform));
  ASSERT_EQ(launcher.starts().size(), 1u);
  EXPECT_EQ(launcher.starts()[0].program, kOwnPath);
  EXPECT_EQ(launcher.starts()[0].arguments,
            (std::vector<std::string>{"--watch-parent", "4242", "9000"}));
  EXPECT_TRUE(launcher.last_started()->running());
  // The runner keeps no event and no handle of its watcher.
  EXPECT_FALSE(named_objects.EventExists(EventName()));
}

// Without a start handler the started process neither sets the event nor ends, so the runner gives
// up and terminates it with code 1.
TEST_F(StartWatcherTest, AWatcherThatNeverConfirmsIsEndedAfterFiveSeconds) {
  EXPECT_FALSE(StartRecoveryWatcher(platform));
  EXPECT_EQ(launcher.last_started()->terminated_with(), 1u);
  // One wait on the event and the watcher's end together, for the whole time limit.
  EXPECT_EQ(launcher.last_started()->wait_timeouts(), std::vector<uint32_t>{kWatcherHandshakeMs});
}

TEST_F(StartWatcherTest, AWatcherThatEndsFirstFailsAtOnce) {
  launcher.SetStartHandler([](const ProcessStartOptions&, FakeProcessState& state) {
    state.EndsWithin(0, 1);
    return OsStatus::Ok();
  });
  EXPECT_FALSE(StartRecoveryWatcher(platform));
  // Empty because the watcher had already ended by itself and there was nothing left to terminate.
  EXPECT_FALSE(launcher.last_started()->terminated_with().has_value());
}

// Both things waited for have happened by the time the runner looks. The event has to win, as the
// watcher did confirm.
TEST_F(StartWatcherTest, AnEventSetJustBeforeTheWatcherEndedStillCounts) {
  launcher.SetStartHandler([this](const ProcessStartOptions&, FakeProcessState& state) {
    named_objects.SetEventElsewhere(EventName());
    state.EndsWithin(0, 0);
    return OsStatus::Ok();
  });
  EXPECT_TRUE(StartRecoveryWatcher(platform));
}

TEST_F(StartWatcherTest, AnExistingReadyEventIsNoHandshake) {
  // The name is already taken and the event even set, which would pass for a confirmation. The
  // runner must refuse an event it did not create itself, and does so before starting anything.
  auto squatter = named_objects.CreateNamedEvent(EventName());
  ASSERT_TRUE(squatter);
  ASSERT_TRUE((*squatter)->Set().ok());
  EXPECT_FALSE(StartRecoveryWatcher(platform));
  EXPECT_TRUE(launcher.starts().empty());
}

// The first two cases fail before the launch, so no start is recorded. In the third the launch
// itself fails, and the event created for it must be gone afterwards.
TEST_F(StartWatcherTest, WithoutOwnPathCreationTimeOrAStartThereIsNoWatcher) {
  {
    RecoveryFixture f;
    f.env.FailExecutablePath(win::kGenFailure);
    EXPECT_FALSE(StartRecoveryWatcher(f.platform));
    EXPECT_TRUE(f.launcher.starts().empty());
  }
  {
    RecoveryFixture f;
    f.launcher.process(kOwnId)->SetCreationTime(OsResult<uint64_t>::Fail(win::kAccessDenied));
    EXPECT_FALSE(StartRecoveryWatcher(f.platform));
    EXPECT_TRUE(f.launcher.starts().empty());
  }
  {
    RecoveryFixture f;
    f.launcher.SetStartHandler(
        [](const ProcessStartOptions&, FakeProcessState&) { return OsStatus::Fail(2); });
    EXPECT_FALSE(StartRecoveryWatcher(f.platform));
    EXPECT_FALSE(f.named_objects.EventExists(RecoveryEventName(kOwnId, kOwnCreationTime)));
  }
}

}  // namespace
}  // namespace ferrowyn
