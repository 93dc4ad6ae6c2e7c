// The client check against real processes: this test binary is not InstallRoot's runner.
#include <gtest/gtest.h>
#include <unistd.h>

#include <future>

#include "native/engine/tun_reply.h"
#include "native/engine/tun_request.h"
#include "native/platform/clock.h"
#include "native/platform/pipe_client.h"
#include "native/platform/pipe_server.h"
#include "native/service/tests/fake_tun_engine.h"
#include "native/service/tun_session.h"

namespace ferrowyn {
namespace {

// Serves one pipe connection through TunSessionSupervisor and checks that a process whose image is
// not the configured path is turned away. The client sends a disconnect request from a second
// thread while the test thread accepts and serves it. Its reply and the error of its next read
// come back through the future, and the engine's counter then shows whether the request took
// effect.
TEST(PipeClientCheck, AnotherProgramGetsNoServiceAndIsDisconnected) {
  const std::string name = "Ferrowyn.ClientCheckTest." + std::to_string(getpid());
  auto server = CreatePipeServer(name);
  ASSERT_TRUE(server);
  auto instance = (*server)->CreateInstance();
  ASSERT_TRUE(instance);
  testing::FakeTunEngine engine;
  TunSessionSupervisor session({engine, SystemProcessLauncher(), SystemClock(), AsyncHealthCheck(),
                                "/opt/Ferrowyn/oarlight"});

  // Runs on a thread of its own because WaitForClient below holds this one until a client opens
  // the pipe.
  auto client = std::async(std::launch::async, [&] {
    auto connection = SystemPipeClient().Open(name, 2000);
    EXPECT_TRUE(connection);
    const TunRequestBytes bytes = EncodeTunRequest(MakeTunRequest(TunCommand::kDisconnect));
    (*connection)->Write(bytes.data(), bytes.size(), 1000);
    TunReplyBytes reply{};
    EXPECT_TRUE((*connection)->Read(reply.data(), reply.size(), 3000));
    uint8_t more = 0;
    // Asks for one byte past the reply, so that the server's closing shows up as a read error.
    const OsStatus after = (*connection)->Read(&more, 1, 3000);
    return std::make_pair(*DecodeTunReply(reply), after.error());
  });
  auto served = (*instance)->WaitForClient(2000);
  ASSERT_TRUE(served);
  session.Serve(**served);
  served = OsResult<std::unique_ptr<PipeServerConnection>>::Fail(win::kBrokenPipe);  // closes

  const auto [reply, after] = client.get();
  EXPECT_EQ(reply.error, win::kAccessDenied);
  EXPECT_EQ(after, win::kBrokenPipe) << "the connection is closed after the refusal";
  EXPECT_EQ(engine.disconnect_count(), 0) << "the request was not carried out";
}

}  // namespace
}  // namespace ferrowyn
