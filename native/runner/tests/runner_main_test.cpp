// The runner's start-up modes with the platform's fakes: the watcher mode, the single instance
// and its hand-over, the one-shot recovery and a failed watcher start.
#include "native/runner/runner_main.h"

#include <gtest/gtest.h>

#include "native/platform/tests/temp_folder.h"
#include "native/runner/message_box.h"
#include "native/runner/process_identity.h"
#include "native/runner/runner_names.h"
#include "native/runner/tests/recovery_fixture.h"

namespace ferrowyn {
namespace {

using testing::RecoveryFixture;

// The arguments of one message box call, recorded instead of shown.
struct Box {
  std::string text;
  std::string caption;
  MessageBoxIcon icon;
};

// Runs RunnerMain with callbacks that record their calls, so that a test can check which steps
// took place and in what order. By default the watcher confirms and the window returns 0; a test
// replaces the start handler or the exit code to take another path.
class RunnerMainTest : public ::testing::Test, public RecoveryFixture {
 protected:
  RunnerMainTest() {
    // The watcher confirms at once.
    launcher.SetStartHandler([this](const ProcessStartOptions&, FakeProcessState&) {
      named_objects.SetEventElsewhere(RecoveryEventName(kOwnId, kOwnCreationTime));
      return OsStatus::Ok();
    });
    start_.show_message_box = [this](const std::string& text, const std::string& caption,
                                     MessageBoxIcon icon) { boxes_.push_back({text, caption, icon}); };
    start_.window_folder = folder_.path();  // no window of ours is found here
    // How many watchers had been started when the window was prepared.
    start_.prepare_main_window = [this] { prepared_.push_back(launcher.starts().size()); };
    start_.run_main_window = [this](const std::vector<std::string>& arguments) {
      window_arguments_.push_back(arguments);
      // Sampled while the window runs, because the mutex is released again by the time RunnerMain
      // returns.
      owned_while_window_ran_ = named_objects.IsOwnedHere(kClientMutexName);
      return window_exit_code_;
    };
  }

  // The tail is the command line as one piece of text, with quotes and blanks that the split
  // arguments no longer show. The records are kept between calls, so a test that calls this
  // repeatedly clears them or compares with earlier counts.
  int Run(std::vector<std::string> arguments, std::optional<std::string> tail = std::nullopt) {
    env.SetArguments(std::move(arguments));
    env.SetCommandLineTail(std::move(tail));
    return RunnerMain(start_);
  }

  testing::TempFolder folder_;
  // The callbacks start out empty and are filled in by the constructor, as they capture the
  // fixture.
  RunnerStart start_{platform, {}, {}, {}, {}};
  std::vector<std::vector<std::string>> window_arguments_;
  std::vector<Box> boxes_;
  std::vector<size_t> prepared_;
  bool owned_while_window_ran_ = false;
  int window_exit_code_ = 0;
};

TEST_F(RunnerMainTest, ANormalStartOwnsTheInstanceStartsItsWatcherThenTheWindow) {
  // The byte 0xff is not valid UTF-8; it has to reach the window unchanged.
  EXPECT_EQ(Run({"--lang", "\xff"}), 0);
  ASSERT_EQ(window_arguments_.size(), 1u);
  EXPECT_EQ(window_arguments_[0], (std::vector<std::string>{"--lang", "\xff"}));
  EXPECT_TRUE(owned_while_window_ran_);
  EXPECT_EQ(launcher.starts().size(), 1u);
  EXPECT_EQ(prepared_, std::vector<size_t>{0});  // once, before the watcher is started
  EXPECT_FALSE(named_objects.IsOwnedHere(kClientMutexName));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(RunnerMainTest, TheWatcherModeTouchesNoMutexAndNoWindow) {
  // With the instance held elsewhere, a fall-through to a normal start would hand over and return
  // 0. The code 1 shows that bad watcher arguments still end in the watcher mode.
  ASSERT_TRUE(named_objects.HoldElsewhere(kClientMutexName));
  EXPECT_EQ(Run({"--watch-parent"}), 1);
  EXPECT_EQ(Run({"--watch-parent", "1", "2", "3"}), 1);
  EXPECT_TRUE(window_arguments_.empty());
  EXPECT_TRUE(prepared_.empty());
  EXPECT_TRUE(launcher.starts().empty());
}

TEST_F(RunnerMainTest, ASecondStartHandsOverWithoutWatcherOrWindow) {
  ASSERT_TRUE(named_objects.HoldElsewhere(kClientMutexName));
  // A hand-over counts as success, so the second start returns 0 although it opens no window.
  EXPECT_EQ(Run({}), 0);
  EXPECT_TRUE(window_arguments_.empty());
  EXPECT_TRUE(prepared_.empty());
  EXPECT_TRUE(launcher.starts().empty());
}

TEST_F(RunnerMainTest, RecoveryWhileAnInstanceRunsTouchesNothing) {
  ConnectedRunnerLeftovers();
  ASSERT_TRUE(named_objects.HoldElsewhere(kClientMutexName));
  // Counted after the leftovers are set up, since applying the proxy writes settings itself.
  const uint64_t changes = settings.MutatingCalls();
  EXPECT_EQ(Run({"--recover-proxy"}), 1);
  EXPECT_EQ(settings.MutatingCalls(), changes);
  EXPECT_TRUE(ProxyIsOurs());
  EXPECT_TRUE(JournalExists());
}

TEST_F(RunnerMainTest, RecoveryReplaysTheJournalAlone) {
  EXPECT_EQ(Run({"--recover-proxy"}), 0);  // no journal
  ConnectedRunnerLeftovers();
  EXPECT_EQ(Run({"--recover-proxy"}), 0);
  EXPECT_TRUE(UserProxyBack());
  EXPECT_FALSE(JournalExists());
  // A journal that cannot be read gives 1 and stays on disk, unlike the missing journal above,
  // which is no failure.
  files.SetFile(SystemProxy(settings, files, env).ProxyJournalPath(), "damaged");
  EXPECT_EQ(Run({"--recover-proxy"}), 1);
  EXPECT_TRUE(JournalExists());
  EXPECT_TRUE(window_arguments_.empty());
  EXPECT_TRUE(prepared_.empty());
  EXPECT_TRUE(launcher.starts().empty());
  EXPECT_FALSE(named_objects.IsOwnedHere(kClientMutexName));
}

TEST_F(RunnerMainTest, OnlyTheExactRecoveryTailIsTheRecoveryMode) {
  // Each of these must lead to a normal start. In the last one the split argument matches exactly
  // and only the blank at the end of the tail differs, so comparing the arguments alone would not
  // be enough.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--recover-proxy "}, "\"--recover-proxy \""},
      {{"--Recover-Proxy"}, "--Recover-Proxy"},
      {{"--recover-proxy", "x"}, "--recover-proxy x"},
      {{"--recover-proxy"}, "--recover-proxy "},
  };
  for (const auto& [arguments, tail] : cases) {
    SCOPED_TRACE(tail);
    window_arguments_.clear();
    EXPECT_EQ(Run(arguments, tail), 0);
    EXPECT_EQ(window_arguments_.size(), 1u);
  }
}

// The previous owner ended without releasing the mutex. That must not be taken for a running
// instance, or the start would hand over to nobody.
TEST_F(RunnerMainTest, AStartAfterACrashProceedsAsTheNewInstance) {
  ASSERT_TRUE(named_objects.HoldElsewhere(kClientMutexName));
  named_objects.AbandonElsewhere(kClientMutexName);
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(window_arguments_.size(), 1u);
  EXPECT_TRUE(owned_while_window_ran_);
}

// An instance that lets go within the second's wait (one shutting down, or its watcher
// replaying the journal) is followed; one that holds on longer is handed over to.
TEST_F(RunnerMainTest, AStartWaitsOneSecondForTheInstance) {
  // A release after exactly 1000 ms is still followed by a normal start; at 1001 ms the start
  // hands over. Both return 0, so the window and watcher counts tell them apart.
  for (const uint32_t released_after_ms : {1000u, 1001u}) {
    SCOPED_TRACE(released_after_ms);
    window_arguments_.clear();
    owned_while_window_ran_ = false;
    // The launcher keeps its starts across both passes, so the check below compares with the count
    // from before this one.
    const size_t watchers = launcher.starts().size();
    ASSERT_TRUE(named_objects.HoldElsewhere(kClientMutexName));
    named_objects.ReleaseElsewhereAfter(kClientMutexName, released_after_ms);
    const bool in_time = released_after_ms <= 1000;
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(window_arguments_.size(), in_time ? 1u : 0u);
    EXPECT_EQ(launcher.starts().size(), watchers + (in_time ? 1u : 0u));
    EXPECT_EQ(owned_while_window_ran_, in_time);
    named_objects.ReleaseElsewhere(kClientMutexName);
  }
}

TEST_F(RunnerMainTest, AWatcherThatDoesNotConfirmShowsTheBoxAndReleasesTheInstance) {
  // Replaces the confirming handler set by the constructor.
  launcher.SetStartHandler([](const ProcessStartOptions&, FakeProcessState&) {
    return OsStatus::Ok();  // never confirms
  });
  EXPECT_EQ(Run({}), 1);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Unable to start network recovery. Please restart Ferrowyn.");
  EXPECT_EQ(boxes_[0].caption, "Ferrowyn VPN");
  EXPECT_EQ(boxes_[0].icon, MessageBoxIcon::kError);
  EXPECT_TRUE(window_arguments_.empty());
  EXPECT_EQ(launcher.last_started()->terminated_with(), 1u);
  // A new start can take the instance at once.
  EXPECT_TRUE(named_objects.HoldElsewhere(kClientMutexName));
}

TEST_F(RunnerMainTest, NoMutexNoStart) {
  // A mutex that cannot be created is not the same as one held by another instance: the result is
  // 1, not the 0 of a hand-over.
  named_objects.FailNextMutexCreate(win::kAccessDenied);
  EXPECT_EQ(Run({}), 1);
  EXPECT_TRUE(launcher.starts().empty());
  EXPECT_TRUE(window_arguments_.empty());
}

// The watcher starts normally here, and the window's exit code becomes the result of RunnerMain.
TEST_F(RunnerMainTest, AWindowThatCannotBeCreatedEndsWithOne) {
  window_exit_code_ = 1;
  EXPECT_EQ(Run({}), 1);
}

}  // namespace
}  // namespace ferrowyn
