/*
 * Exercises the scripted fakes for processes, pipes, listeners and services. Each test builds its
 * own fake, scripts it through setters, drives it through calls and compares failures with win::
 * error numbers. The launcher and pipe tests also read back what the fake recorded: starts, wait
 * timeouts, opens and written bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "native/platform/fakes/fake_local_network.h"
#include "native/platform/fakes/fake_pipe_client.h"
#include "native/platform/fakes/fake_process_launcher.h"
#include "native/platform/fakes/fake_service_manager.h"

namespace ferrowyn {
namespace {

TEST(FakeProcessLauncher, ScriptsStartsWaitsAndJobs) {
  FakeProcessLauncher launcher;
  // The handler decides each start: a failure it returns becomes Start's own error, while on
  // success it scripts the process to end with code 3 once a wait lasts 250.
  launcher.SetStartHandler([](const ProcessStartOptions& options, FakeProcessState& state) {
    if (options.program == "missing") {
      return OsStatus::Fail(win::kFileNotFound);
    }
    state.EndsWithin(250, 3);
    return OsStatus::Ok();
  });
  EXPECT_EQ(launcher.Start({"missing", {}, "", false}).error(), win::kFileNotFound);

  auto job = launcher.CreateKillOnCloseJob();
  ASSERT_TRUE(job.ok());
  auto started = launcher.Start({"mihomo", {"-d", "x"}, "", true});
  ASSERT_TRUE(started.ok());
  Process& process = *started.value();
  // The fake's own view of the process, kept to check the recorded waits and job membership below.
  auto state = launcher.process(process.Id());
  // Suspended: a long wait does not end it; once resumed, a short one does not either.
  EXPECT_EQ(process.Wait(kInfiniteWait).error(), win::kWaitTimeout);
  ASSERT_TRUE(job.value()->Assign(process).ok());
  ASSERT_TRUE(process.Resume().ok());
  EXPECT_EQ(process.Wait(100).error(), win::kWaitTimeout);
  EXPECT_TRUE(process.Wait(250).ok());
  EXPECT_EQ(*process.ExitCode(), 3u);
  // Waits that timed out are recorded too, in call order.
  EXPECT_EQ(state->wait_timeouts(), (std::vector<uint32_t>{kInfiniteWait, 100, 250}));
  EXPECT_TRUE(state->in_job());
  // The refused start of "missing" counts as well, so two starts are on record.
  EXPECT_EQ(launcher.starts().size(), 2u);

  // Without a handler a start still succeeds.
  launcher.SetStartHandler(nullptr);
  auto runner = launcher.Start({"sleep", {}, "", true});
  ASSERT_TRUE(runner.ok());
  ASSERT_TRUE(job.value()->Assign(*runner.value()).ok());
  ASSERT_TRUE(runner.value()->Resume().ok());
  EXPECT_EQ(launcher.live_jobs(), 1);
  // Resetting the owner closes the job: live_jobs drops from 1 to 0 and the assigned process ends,
  // so even a zero wait succeeds.
  job.value().reset();
  EXPECT_EQ(launcher.live_jobs(), 0);
  EXPECT_TRUE(runner.value()->Wait(0).ok());
  // Terminating a process that has already ended is denied, as TerminateProcess does on Windows.
  EXPECT_EQ(runner.value()->Terminate(0).error(), win::kAccessDenied);
}

TEST(FakePipeClient, AnswersFromTheResponderAndTimesOutShortReplies) {
  FakePipeClient pipe;
  // The responder gets the written bytes joined: two writes of 2 make the 4 that earn a reply.
  pipe.SetResponder([](const std::vector<uint8_t>& written) {
    return written.size() == 4 ? std::vector<uint8_t>{9, 8} : std::vector<uint8_t>{};
  });
  {
    auto connection = pipe.Open("Ferrowyn.Tun.v1", 100);
    ASSERT_TRUE(connection.ok());
    EXPECT_EQ(pipe.open_connections(), 1);
    const uint8_t request[4] = {1, 2, 3, 4};
    ASSERT_TRUE(connection.value()->Write(request, 2, 200).ok());
    ASSERT_TRUE(connection.value()->Write(request + 2, 2, 200).ok());
    uint8_t reply[3] = {};
    // Asking for 3 bytes when the reply has 2 times out and must consume nothing, since the next
    // read still gets 9 and 8.
    EXPECT_EQ(connection.value()->Read(reply, 3, 200).error(), win::kTimeout);
    ASSERT_TRUE(connection.value()->Read(reply, 2, 200).ok());
    EXPECT_EQ(reply[0], 9);
    EXPECT_EQ(reply[1], 8);
  }
  // Leaving the block destroyed the connection; its written bytes stay readable.
  EXPECT_EQ(pipe.open_connections(), 0);
  EXPECT_EQ(pipe.last_written(), (std::vector<uint8_t>{1, 2, 3, 4}));
  pipe.FailOpensWith(win::kPipeBusy);
  EXPECT_EQ(pipe.Open("Ferrowyn.Tun.v1", 100).error(), win::kPipeBusy);
  EXPECT_EQ(pipe.opens().size(), 2u);
}

TEST(FakeLocalNetwork, ListenerAppearsAfterTheScriptedQuestions) {
  FakeLocalNetwork network;
  // The last argument is how many questions get a no first: with 2, the third answer is yes.
  network.AddListener(7, 8080, 2);
  EXPECT_FALSE(*network.ListenerOwnedBy(7, 8080));
  EXPECT_FALSE(*network.ListenerOwnedBy(7, 8080));
  EXPECT_TRUE(*network.ListenerOwnedBy(7, 8080));
  EXPECT_FALSE(*network.ListenerOwnedBy(8, 8080));
}

TEST(FakeServiceManager, UnknownServicesDoNotExist) {
  FakeServiceManager manager;
  EXPECT_EQ(manager.QueryStatus("FerrowynTun").error(), win::kServiceDoesNotExist);
  manager.SetStatus("FerrowynTun", {ServiceState::kRunning, 42, 0});
  EXPECT_EQ(manager.QueryStatus("FerrowynTun")->process_id, 42u);
  // A scripted failure wins over the status set earlier.
  manager.FailQueriesWith("FerrowynTun", win::kAccessDenied);
  EXPECT_EQ(manager.QueryStatus("FerrowynTun").error(), win::kAccessDenied);
}

}  // namespace
}  // namespace ferrowyn
