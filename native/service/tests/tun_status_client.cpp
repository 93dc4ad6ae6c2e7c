// A TUN pipe client for the Windows service tests: sends one Status request to the service's
// pipe and exits with the reply's error (0 when accepted), or 1000 + the pipe's error when no
// reply came.
#include <cstdint>
#include <string>

#include "native/engine/tun_protocol.h"
#include "native/engine/tun_reply.h"
#include "native/engine/tun_request.h"
#include "native/platform/pipe_client.h"

int main() {
  using namespace ferrowyn;
  auto connection = SystemPipeClient().Open(std::string(kTunPipeName), 5000);
  if (!connection) return static_cast<int>(1000 + connection.error());
  const TunRequestBytes request = EncodeTunRequest(MakeTunRequest(TunCommand::kStatus));
  TunReplyBytes reply{};
  if (OsStatus sent = (*connection)->Write(request.data(), request.size(), 3000); !sent) {
    return static_cast<int>(1000 + sent.error());
  }
  if (OsStatus read = (*connection)->Read(reply.data(), reply.size(), 3000); !read) {
    return static_cast<int>(1000 + read.error());
  }
  const auto decoded = DecodeTunReply(reply);
  return decoded ? static_cast<int>(decoded->error) : 999;
}
