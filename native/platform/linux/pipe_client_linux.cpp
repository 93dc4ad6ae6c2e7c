#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>

#include "native/platform/linux/scoped_fd.h"
#include "native/platform/linux/unix_socket_linux.h"
#include "native/platform/pipe_client.h"
#include "native/platform/pipe_greeting.h"

namespace ferrowyn {
namespace {

class UnixPipeConnection : public PipeConnection {
 public:
  explicit UnixPipeConnection(ScopedFd fd) : fd_(std::move(fd)) {}

  OsResult<uint32_t> ServerProcessId() override { return PeerProcessId(fd_.get()); }

  OsStatus Write(const void* data, size_t size, uint32_t timeout_ms) override {
    return SendExactly(fd_.get(), data, size, timeout_ms);
  }

  OsStatus Read(void* data, size_t size, uint32_t timeout_ms) override {
    return ReceiveExactly(fd_.get(), data, size, timeout_ms);
  }

 private:
  ScopedFd fd_;
};

class UnixPipeClient : public PipeClient {
 public:
  OsResult<std::unique_ptr<PipeConnection>> Open(const std::string& name,
                                                 uint32_t wait_ms) override {
    using Result = OsResult<std::unique_ptr<PipeConnection>>;
    sockaddr_un address;
    socklen_t length = 0;
    if (!AbstractSocketAddress(name, address, length)) {
      return Result::Fail(win::kInvalidParameter);
    }
    ScopedFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) {
      return Result::Fail(win::WinErrorFromErrno(errno));
    }
    if (connect(fd.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) {
      if (errno == ECONNREFUSED || errno == ENOENT) {
        return Result::Fail(win::kFileNotFound);
      }
      // A full listen queue: the server is there but cannot take us.
      return Result::Fail(errno == EAGAIN ? win::kPipeBusy : win::WinErrorFromErrno(errno));
    }
    uint8_t greeting = 0;
    const OsStatus greeted = ReceiveExactly(fd.get(), &greeting, 1, wait_ms);
    if (greeted.error() == win::kTimeout || greeted.error() == win::kBrokenPipe) {
      return Result::Fail(win::kPipeBusy);
    }
    if (!greeted) {
      return Result::Fail(greeted.error());
    }
    if (greeting != kPipeGreeting) {
      return Result::Fail(win::kInvalidData);
    }
    return Result::Ok(std::make_unique<UnixPipeConnection>(std::move(fd)));
  }
};

}  // namespace

PipeClient& SystemPipeClient() {
  static UnixPipeClient client;
  return client;
}

}  // namespace ferrowyn
