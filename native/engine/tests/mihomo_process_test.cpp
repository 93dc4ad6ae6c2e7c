/*
 * Runs the engine's mihomo handling against fakes for processes, network and clock, and against
 * real files in a temp folder. It covers finding the program, making the controller secret,
 * checking the geo files, the dry check, and starting, watching and stopping mihomo. A start
 * handler given to the fake launcher decides how a started process behaves, and `last_started()`
 * then gives the test that same process state, so both sides of a call can be compared. Listener
 * tests must start mihomo first, because a listener is registered under the pid the control
 * reports.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "native/engine/controller_secret.h"
#include "native/engine/mihomo_config_check.h"
#include "native/engine/mihomo_geo_files.h"
#include "native/engine/mihomo_locator.h"
#include "native/engine/mihomo_process_control.h"
#include "native/engine/tests/native_path.h"
#include "native/platform/fakes/fake_clock.h"
#include "native/platform/fakes/fake_known_folders.h"
#include "native/platform/fakes/fake_local_network.h"
#include "native/platform/fakes/fake_process_env.h"
#include "native/platform/fakes/fake_process_launcher.h"
#include "native/platform/fakes/fake_secure_random.h"
#include "native/platform/tests/temp_folder.h"
#include "native/platform/win_errors.h"

namespace ferrowyn {
namespace {

namespace fs = std::filesystem;

using testing::TempFolder;
using testing_support::NativePath;
using testing_support::ProgramFile;

// Must stay above kMihomo, which is built from it: globals of one file are initialised from top to
// bottom.
const std::string kMihomoFile = ProgramFile("mihomo");
// The folder of kMihomo. The tests expect the engine to derive it from the program path and use it
// both as the `-d` argument and as the working directory.
const std::string kInstallRoot = NativePath("/opt/Ferrowyn");
const std::string kMihomo = NativePath("/opt/Ferrowyn/" + kMihomoFile);
const std::string kConfig = NativePath("/home/u/.local/share/Ferrowyn/runtime/mihomo.yaml");

// `relative` ('/'-separated) in `folder`, as the engine writes paths here.
std::string PathIn(const TempFolder& folder, const std::string& relative) {
  return NativePath(folder.path() + "/" + relative);
}

// Makes the file `relative` (and its folders) in `folder`; its path.
std::string Touch(const TempFolder& folder, const std::string& relative) {
  const std::string file = PathIn(folder, relative);
  // An ofstream does not create missing folders; without this step the write would fail silently
  // and the test would look for a file that was never made.
  fs::create_directories(fs::path(file).parent_path());
  // The temporary stream is closed at the end of this statement, so the file is on disk before the
  // path is returned.
  std::ofstream(file) << "x";
  return file;
}

// Gives each test a folder tree of its own with a per-user place (Local) and an install place
// (ProgramFiles), both empty at first, so a test decides which copies exist by touching them.
class LocateMihomoTest : public ::testing::Test {
 protected:
  LocateMihomoTest() : known_folders_(PathIn(temp_, "ProgramFiles"), PathIn(temp_, "Data")) {
    env_.SetVariable("LOCALAPPDATA", PathIn(temp_, "Local"));
    // The running program sits in the install folder. This matters once LOCALAPPDATA is unset,
    // because the per-user path is then built from this folder.
    env_.SetExecutablePath(PathIn(temp_, "ProgramFiles/Ferrowyn/" + ProgramFile("oarlight")));
  }
  std::string Locate(EngineRole role) { return LocateMihomo(folders_, role); }
  std::string UserCopy() const { return PathIn(temp_, "Local/Ferrowyn/bin/" + kMihomoFile); }
  std::string InstalledCopy() const {
    return PathIn(temp_, "ProgramFiles/Ferrowyn/" + kMihomoFile);
  }

  // The order of these members counts: the constructor builds known_folders_ from temp_, and
  // folders_ is bound to known_folders_ and env_, so each must be declared after what it uses.
  TempFolder temp_;
  FakeKnownFolders known_folders_;
  FakeProcessEnv env_;
  ProgramFolders folders_{known_folders_, env_};
};

// The tree fills up step by step: no copy, the installed one, then both. The installed copy is
// still there at the last lookup, so that result shows precedence and not just presence.
TEST_F(LocateMihomoTest, RunnerPrefersThePerUserCopy) {
  EXPECT_EQ(Locate(EngineRole::kRunner), "");
  Touch(temp_, "ProgramFiles/Ferrowyn/" + kMihomoFile);
  EXPECT_EQ(Locate(EngineRole::kRunner), InstalledCopy());
  Touch(temp_, "Local/Ferrowyn/bin/" + kMihomoFile);
  EXPECT_EQ(Locate(EngineRole::kRunner), UserCopy());
}

TEST_F(LocateMihomoTest, ServiceLooksOnlyInTheInstallFolder) {
  // The per-user copy comes first and stays, so the empty answer below proves that the service
  // role ignores it.
  Touch(temp_, "Local/Ferrowyn/bin/" + kMihomoFile);
  EXPECT_EQ(Locate(EngineRole::kService), "");
  Touch(temp_, "ProgramFiles/Ferrowyn/" + kMihomoFile);
  EXPECT_EQ(Locate(EngineRole::kService), InstalledCopy());
  // The installed file still exists and the executable path still points into its folder. The
  // empty answer therefore shows that the service relies on the known-folder lookup alone and does
  // not fall back to the folder of the running program.
  known_folders_.FailProgramFiles(win::kFileNotFound);
  EXPECT_EQ(Locate(EngineRole::kService), "");
}

TEST_F(LocateMihomoTest, AnyKindOfEntryCounts) {
  fs::create_directories(UserCopy());  // a folder named like the program
  EXPECT_EQ(Locate(EngineRole::kRunner), UserCopy());
}

TEST_F(LocateMihomoTest, LinksAreFollowed) {
  // Only the parent is made here, since creating a symlink fails if something already has its
  // name.
  fs::create_directories(fs::path(UserCopy()).parent_path());
  fs::create_symlink(PathIn(temp_, "nowhere"), UserCopy());  // dangling: absent
  EXPECT_EQ(Locate(EngineRole::kRunner), "");
}

TEST_F(LocateMihomoTest, WithoutLocalAppDataTheProgramFolderStandsIn) {
  env_.UnsetVariable("LOCALAPPDATA");
  // The doubled folder name is intended: the program's own folder, ProgramFiles/Ferrowyn, takes
  // the place of LOCALAPPDATA, and the usual Ferrowyn/bin is appended to it.
  Touch(temp_, "ProgramFiles/Ferrowyn/Ferrowyn/bin/" + kMihomoFile);
  Touch(temp_, "ProgramFiles/Ferrowyn/" + kMihomoFile);
  EXPECT_EQ(Locate(EngineRole::kRunner),
            PathIn(temp_, "ProgramFiles/Ferrowyn/Ferrowyn/bin/" + kMihomoFile));
}

TEST(ControllerSecret, HexOfSixteenRandomBytes) {
  // The fake repeats its four bytes, so sixteen bytes are four rounds and give 32 digits. 0x00 and
  // 0x0f show that leading zeros are kept: "00" and "0f", not "0" and "f".
  FakeSecureRandom random({0x00, 0x0f, 0xa5, 0xff});
  std::string secret = "unchanged";
  ASSERT_TRUE(CreateControllerSecret(secret, random));
  EXPECT_EQ(secret, "000fa5ff000fa5ff000fa5ff000fa5ff");

  random.FailWith(win::kNotEnoughMemory);
  // Reset to a known text, because a failed call must leave the caller's string as it was.
  secret = "unchanged";
  EXPECT_FALSE(CreateControllerSecret(secret, random));
  EXPECT_EQ(secret, "unchanged");
}

// Uses the default random source instead of a fake. Two equal values of 128 random bits are too
// unlikely to make this test unsteady.
TEST(ControllerSecret, SystemSecretsDifferAndUseOnlyLowerHex) {
  std::set<std::string> seen;
  for (int i = 0; i < 2; ++i) {
    std::string secret;
    ASSERT_TRUE(CreateControllerSecret(secret));
    ASSERT_EQ(secret.size(), 32u);
    EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos) << secret;
    seen.insert(secret);
  }
  EXPECT_EQ(seen.size(), 2u);
}

TEST(GeoFiles, BothFilesMustBeBesideMihomo) {
  TempFolder temp;
  const std::string mihomo = Touch(temp, "bin/" + kMihomoFile);
  // Looks at the disk again on each call, so the same check can be repeated after every change to
  // the folder.
  auto check = [&] { return CheckGeoFiles(mihomo); };
  RuntimeResult result = check();
  EXPECT_EQ(result.code, "mihomo_geo_missing");
  EXPECT_EQ(result.message, "Mihomo geoip.dat and geosite.dat are required.");
  EXPECT_EQ(result.details, "");
  Touch(temp, "bin/geoip.dat");
  EXPECT_EQ(check().code, "mihomo_geo_missing");             // geosite.dat still missing
  fs::create_directories(temp.path() + "/bin/geosite.dat");  // any kind of entry counts
  result = check();
  EXPECT_TRUE(result.ok);
  EXPECT_TRUE(result.value.IsNull());
  // Removing a file after a successful check must bring the error back, so an earlier success may
  // not be remembered.
  fs::remove(temp.path() + "/bin/geoip.dat");
  EXPECT_EQ(check().code, "mihomo_geo_missing");
}

TEST(MihomoConfigCheck, RunsTheDryCheckCommandLine) {
  FakeProcessLauncher launcher;
  launcher.SetStartHandler([](const ProcessStartOptions&, FakeProcessState& state) {
    // The arguments are the time until the end in milliseconds and the exit code: this check ends
    // at once with 0, which is the accepted result.
    state.EndsWithin(0, 0);
    return OsStatus::Ok();
  });
  const RuntimeResult result = CheckMihomoConfig(kMihomo, kConfig, launcher);
  EXPECT_TRUE(result.ok) << result.code;
  ASSERT_EQ(launcher.starts().size(), 1u);
  const ProcessStartOptions options = launcher.starts()[0];
  EXPECT_EQ(options.program, kMihomo);
  EXPECT_EQ(options.arguments, (std::vector<std::string>{"-d", kInstallRoot, "-t", "-f", kConfig}));
  EXPECT_EQ(options.working_directory, kInstallRoot);
  EXPECT_FALSE(options.suspended);
  // The first wait already asks for the full ten seconds allowed to the check.
  EXPECT_EQ(launcher.last_started()->wait_timeouts().front(), 10000u);
  EXPECT_EQ(launcher.live_jobs(), 0);
}

TEST(MihomoConfigCheck, ErrorCodesAndDetails) {
  struct Case {
    const char* name;
    FakeProcessLauncher::StartHandler handler;
    const char* code;
    const char* message;
    const char* details;
  };
  const std::vector<Case> cases = {
      {"cannot be created",
       [](const ProcessStartOptions&, FakeProcessState&) {
         // A process that cannot be created has no exit code, so the details carry the system
         // error number instead: access denied is 5.
         return OsStatus::Fail(win::kAccessDenied);
       },
       "mihomo_config_check_failed", "Unable to validate Mihomo config.", "5"},
      {"exit code 1",
       [](const ProcessStartOptions&, FakeProcessState& s) {
         s.EndsWithin(100, 1);
         return OsStatus::Ok();
       },
       "mihomo_config_invalid", "Mihomo rejected the generated config.", "1"},
      {"large exit code is unsigned",
       [](const ProcessStartOptions&, FakeProcessState& s) {
         // 0xC0000005 is 3221225477 as an unsigned number. Formatted as a signed 32-bit value it
         // would come out as -1073741819.
         s.EndsWithin(100, 0xC0000005u);
         return OsStatus::Ok();
       },
       "mihomo_config_invalid", "Mihomo rejected the generated config.", "3221225477"},
      {"unreadable exit code counts as 1",
       [](const ProcessStartOptions&, FakeProcessState& s) {
         // The process really ends with 0, so only the failed read below can turn this into a
         // rejection: a result that cannot be read must not pass as a valid config.
         s.EndsWithin(100, 0);
         s.FailExitCodeWith(win::kAccessDenied);
         return OsStatus::Ok();
       },
       "mihomo_config_invalid", "Mihomo rejected the generated config.", "1"},
      {"never ends", [](const ProcessStartOptions&, FakeProcessState&) { return OsStatus::Ok(); },
       "mihomo_config_check_timeout", "Mihomo config validation timed out.", ""},
  };
  for (const auto& c : cases) {
    // A launcher for each case, so that neither the handler nor the recorded starts carry over to
    // the next one.
    FakeProcessLauncher launcher;
    launcher.SetStartHandler(c.handler);
    const RuntimeResult result = CheckMihomoConfig(kMihomo, kConfig, launcher);
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_EQ(result.code, c.code) << c.name;
    EXPECT_EQ(result.message, c.message) << c.name;
    EXPECT_EQ(result.details, c.details) << c.name;
  }
}

TEST(MihomoConfigCheck, HangingCheckIsKilledWithExitCodeOne) {
  FakeProcessLauncher launcher;
  // With no start handler the fake process keeps running, so the check reaches its time limit and
  // has to end the process itself.
  CheckMihomoConfig(kMihomo, kConfig, launcher);
  const auto process = launcher.last_started();
  EXPECT_FALSE(process->running());
  EXPECT_EQ(process->terminated_with(), 1u);
}

// Ends the watched process after a number of listener questions, as a mihomo that dies while
// the engine waits for its listener.
class DyingListenerNetwork : public FakeLocalNetwork {
 public:
  OsResult<bool> ListenerOwnedBy(uint32_t process_id, uint16_t port) override {
    // Counting starts at one, so the default die_after of 0 never matches, and the equality lets
    // the process end just once. The end comes before the answer, and the question is still passed
    // on and counted by the base class.
    if (++questions_ == die_after && victim) victim->End(1);
    return FakeLocalNetwork::ListenerOwnedBy(process_id, port);
  }
  // Can only be set after a start, since the process state does not exist earlier.
  std::shared_ptr<FakeProcessState> victim;
  int die_after = 0;

 private:
  int questions_ = 0;
};

class MihomoProcessControlTest : public ::testing::Test {
 protected:
  RuntimeResult Start() { return control_.StartMihomo(kMihomo, kConfig); }
  // Looks from both sides: what the control reports, and how many jobs the launcher still counts.
  // A leaked job would show only in the second.
  void ExpectNothingHeld() {
    EXPECT_FALSE(control_.has_job());
    EXPECT_FALSE(control_.has_process());
    EXPECT_EQ(control_.mihomo_pid(), 0u);
    EXPECT_EQ(launcher_.live_jobs(), 0);
    EXPECT_FALSE(control_.IsMihomoRunning());
  }

  FakeProcessLauncher launcher_;
  DyingListenerNetwork network_;
  FakeClock clock_;
  // Declared last so that it is destroyed first: its destructor ends mihomo and still needs the
  // launcher.
  MihomoProcessControl control_{launcher_, network_, clock_};
};

TEST_F(MihomoProcessControlTest, StartRunsMihomoInsideItsJob) {
  const RuntimeResult result = Start();
  ASSERT_TRUE(result.ok) << result.code;
  ASSERT_EQ(launcher_.starts().size(), 1u);
  const ProcessStartOptions options = launcher_.starts()[0];
  EXPECT_EQ(options.arguments, (std::vector<std::string>{"-d", kInstallRoot, "-f", kConfig}));
  EXPECT_EQ(options.working_directory, kInstallRoot);
  // Created suspended, put into the job, then resumed. Mihomo thus runs no code before it belongs
  // to the job, and cannot escape the cleanup that the job provides.
  EXPECT_TRUE(options.suspended);
  const auto process = launcher_.last_started();
  EXPECT_TRUE(process->in_job());
  EXPECT_FALSE(process->suspended());
  EXPECT_TRUE(process->running());
  // The startup wait: a process that ends within these 250 ms is reported as exited immediately.
  EXPECT_EQ(process->wait_timeouts().front(), 250u);
  EXPECT_EQ(control_.mihomo_pid(), process->id());
  EXPECT_TRUE(control_.has_job());
  EXPECT_TRUE(control_.IsMihomoRunning());

  control_.StopMihomo();
  EXPECT_FALSE(process->running());
  ExpectNothingHeld();
}

TEST_F(MihomoProcessControlTest, FailedStartsLeaveNothingBehind) {
  struct Case {
    const char* name;
    void (*arrange)(FakeProcessLauncher&);
    const char* code;
    const char* message;
    const char* details;
  };
  // Each case breaks a different step: making the job, making the process, joining them, resuming,
  // and surviving the startup wait. Only a failed creation and an early exit give details.
  const std::vector<Case> cases = {
      {"job cannot be made",
       [](FakeProcessLauncher& l) { l.FailJobCreationWith(win::kAccessDenied); },
       "mihomo_job_failed", "Unable to supervise the VPN process.", ""},
      {"process cannot be made",
       [](FakeProcessLauncher& l) {
         l.SetStartHandler([](const ProcessStartOptions&, FakeProcessState&) {
           return OsStatus::Fail(win::kFileNotFound);
         });
       },
       "mihomo_start_failed", "Unable to start Mihomo for Windows VPN.", "2"},
      {"process cannot join the job",
       [](FakeProcessLauncher& l) { l.FailJobAssignWith(win::kAccessDenied); }, "mihomo_job_failed",
       "Unable to supervise the VPN process.", ""},
      {"process cannot be resumed",
       [](FakeProcessLauncher& l) {
         l.SetStartHandler([](const ProcessStartOptions&, FakeProcessState& s) {
           s.FailResumeWith(win::kAccessDenied);
           return OsStatus::Ok();
         });
       },
       "mihomo_job_failed", "Unable to supervise the VPN process.", ""},
      {"exits at once with 1",
       [](FakeProcessLauncher& l) {
         l.SetStartHandler([](const ProcessStartOptions&, FakeProcessState& s) {
           // 200 ms lies inside the 250 ms startup wait, so the end is noticed by the start call
           // itself.
           s.EndsWithin(200, 1);
           return OsStatus::Ok();
         });
       },
       "mihomo_exited", "Mihomo exited immediately after startup.", "1"},
      {"exits at once, exit code unreadable",
       [](FakeProcessLauncher& l) {
         l.SetStartHandler([](const ProcessStartOptions&, FakeProcessState& s) {
           // The 7 must not show up: an exit code that cannot be read is reported as "0" here,
           // whereas the dry check counts it as 1.
           s.EndsWithin(0, 7);
           s.FailExitCodeWith(win::kAccessDenied);
           return OsStatus::Ok();
         });
       },
       "mihomo_exited", "Mihomo exited immediately after startup.", "0"},
  };
  for (const auto& c : cases) {
    FakeProcessLauncher launcher;
    c.arrange(launcher);
    FakeLocalNetwork network;
    FakeClock clock;
    MihomoProcessControl control(launcher, network, clock);
    const RuntimeResult result = control.StartMihomo(kMihomo, kConfig);
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_EQ(result.code, c.code) << c.name;
    EXPECT_EQ(result.message, c.message) << c.name;
    EXPECT_EQ(result.details, c.details) << c.name;
    EXPECT_FALSE(control.has_job()) << c.name;
    EXPECT_FALSE(control.has_process()) << c.name;
    EXPECT_EQ(control.mihomo_pid(), 0u) << c.name;
    EXPECT_EQ(launcher.live_jobs(), 0) << c.name;
    // May be null when the start failed before any process was made; otherwise the process must
    // have been ended, even one that was still suspended.
    if (const auto process = launcher.last_started()) {
      EXPECT_FALSE(process->running()) << c.name << ": the process must not survive";
    }
  }
}

TEST_F(MihomoProcessControlTest, StopIsHarmlessWhenNothingRunsAndWhenRepeated) {
  control_.StopMihomo();
  ExpectNothingHeld();
  ASSERT_TRUE(Start().ok);
  control_.StopMihomo();
  control_.StopMihomo();
  ExpectNothingHeld();
  EXPECT_EQ(launcher_.starts().size(), 1u);
}

TEST_F(MihomoProcessControlTest, StopTerminatesAProcessThatOutlivedItsJob) {
  ASSERT_TRUE(Start().ok);
  const auto process = launcher_.last_started();
  // Drops the process and its pid but keeps the job, while the fake process is in fact still
  // running. The stop below has no pid to go by, so it has to reach the process through the job.
  control_.ForgetEndedProcess();  // as after mihomo was found ended: only the job remains
  EXPECT_TRUE(control_.has_job());
  EXPECT_EQ(control_.mihomo_pid(), 0u);
  control_.StopMihomo();
  ExpectNothingHeld();
  EXPECT_FALSE(process->running());
}

TEST_F(MihomoProcessControlTest, DestroyingTheControlEndsMihomo) {
  // Held outside the inner scope, so the state can still be read after the control is gone.
  std::shared_ptr<FakeProcessState> process;
  {
    MihomoProcessControl control(launcher_, network_, clock_);
    ASSERT_TRUE(control.StartMihomo(kMihomo, kConfig).ok);
    process = launcher_.last_started();
  }
  EXPECT_FALSE(process->running());
  EXPECT_EQ(launcher_.live_jobs(), 0);
}

TEST_F(MihomoProcessControlTest, ListenerMustBeMihomosOwnOnTheLocalPort) {
  ASSERT_TRUE(Start().ok);
  const uint32_t pid = control_.mihomo_pid();
  // These two listeners meet one condition each, the right port and the right pid. Testing the
  // conditions separately would wrongly report the port as open.
  network_.AddListener(pid + 1, 17997);  // another process on the port
  network_.AddListener(pid, 17998);      // mihomo on another port
  EXPECT_FALSE(control_.IsListenerOpen(17997));
  network_.AddListener(pid, 17997);
  EXPECT_TRUE(control_.IsListenerOpen(17997));
  EXPECT_FALSE(control_.IsListenerOpen(0));
  // The sum is 83533, whose low 16 bits are 17997 again, a port that does have mihomo's listener
  // at this point.
  EXPECT_FALSE(control_.IsListenerOpen(17997 + 65536));  // never truncated to a valid port
  // The matching listener is still registered, so false here means that a failed query counts as
  // not open.
  network_.FailListenerQueriesWith(win::kInvalidParameter);
  EXPECT_FALSE(control_.IsListenerOpen(17997));
}

TEST_F(MihomoProcessControlTest, WaitForListenerPollsEveryHundredMilliseconds) {
  ASSERT_TRUE(Start().ok);
  // The listener stays hidden for three queries: three passes each end in a 100 ms sleep, and the
  // fourth finds it and returns without sleeping.
  network_.AddListener(control_.mihomo_pid(), 17997, 3);
  EXPECT_TRUE(control_.WaitForListener(17997));
  EXPECT_EQ(network_.listener_queries(), 4);
  EXPECT_EQ(clock_.SleptMs(), 300u);
}

TEST_F(MihomoProcessControlTest, WaitForListenerGivesUpAfterTwentyFivePasses) {
  ASSERT_TRUE(Start().ok);
  EXPECT_FALSE(control_.WaitForListener(17997));
  EXPECT_EQ(network_.listener_queries(), 25);
  // As many sleeps as passes: the last unsuccessful pass sleeps too, which makes 25 x 100 ms =
  // 2500 ms.
  EXPECT_EQ(clock_.SleepCalls(), 25u);
  EXPECT_EQ(clock_.SleptMs(), 2500u);
}

TEST_F(MihomoProcessControlTest, WaitForListenerStopsWhenMihomoDies) {
  ASSERT_TRUE(Start().ok);
  network_.victim = launcher_.last_started();
  // The third question ends the process and is still answered with no. The fourth pass notices the
  // end before it asks, so the count stays at three.
  network_.die_after = 3;
  EXPECT_FALSE(control_.WaitForListener(17997));
  EXPECT_EQ(network_.listener_queries(), 3);  // the next pass saw the end, not the 25th

  // A control that never started anything has no process to wait for and must answer false.
  MihomoProcessControl idle(launcher_, network_, clock_);
  EXPECT_FALSE(idle.WaitForListener(17997));
}

TEST_F(MihomoProcessControlTest, WaitHandleFollowsTheSameProcess) {
  EXPECT_EQ(control_.OpenWaitHandle(), nullptr);
  ASSERT_TRUE(Start().ok);
  // The caller owns this handle. It is separate from the control's own, so it stays usable after
  // StopMihomo and then reports the end.
  std::unique_ptr<Process> handle = control_.OpenWaitHandle();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->Id(), control_.mihomo_pid());
  EXPECT_EQ(handle->Wait(0).error(), win::kWaitTimeout);
  EXPECT_EQ(handle->Terminate(1).error(), win::kAccessDenied) << "the copy may only wait";
  EXPECT_TRUE(launcher_.last_started()->running());
  control_.StopMihomo();
  EXPECT_TRUE(handle->Wait(0).ok());
}

}  // namespace
}  // namespace ferrowyn
