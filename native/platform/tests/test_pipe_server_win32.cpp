/*
 * Implements the test server over a single named pipe instance that one thread uses again for each
 * client. In the usual mode Serve loops through Connect, the handler, a flush and a disconnect;
 * otherwise the constructor has already joined its own client to the pipe and the handler runs
 * once without Connect. Destruction sets a manual-reset event that stays set, so it ends a pending
 * Connect as well as a handler in WaitForStop, and then joins the thread.
 */
#include <windows.h>

#include <atomic>
#include <thread>

#include "native/platform/tests/test_pipe_server.h"
#include "native/platform/win32/pipe_io_win32.h"
#include "native/platform/win32/scoped_handle_win32.h"
#include "native/platform/win32/wide_string_win32.h"

namespace ferrowyn::testing {
namespace {

constexpr uint32_t kNoLimitMs = 60000;

class PipeStream final : public TestPipeServer::Stream {
 public:
  explicit PipeStream(HANDLE pipe) : pipe_(pipe) {}
  bool ReadExactly(void* data, size_t size) override {
    return ReadPipeExactly(pipe_, data, size, kNoLimitMs).ok();
  }
  void Send(const void* data, size_t size) override {
    WritePipeExactly(pipe_, data, size, kNoLimitMs);
  }

 private:
  HANDLE pipe_;
};

}  // namespace

struct TestPipeServer::Backend {
  Backend(TestPipeServer& owner, const std::string& name, bool take_clients, Handler handler)
      : owner_(owner),
        take_clients_(take_clients),
        handler_(std::move(handler)),
        path_(L"\\\\.\\pipe\\" + Widen(name)),
        stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        connected_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    // Small buffers, so a writer the server does not read from blocks soon.
    pipe_.Reset(CreateNamedPipeW(
        path_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096, 4096,
        0, nullptr));
    if (!take_clients) {
      // The server's own client holds the one instance from now on.
      own_client_.Reset(CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    }
    thread_ = std::thread([this] { Serve(); });
  }

  // Waits for a client; false when the server stops first.
  bool Connect() {
    // The kernel writes to this structure while the connect is pending, so no path may leave the
    // function before the operation has finished.
    OVERLAPPED overlapped{};
    overlapped.hEvent = connected_.get();
    ResetEvent(connected_.get());
    if (ConnectNamedPipe(pipe_.get(), &overlapped)) return true;
    const DWORD error = GetLastError();
    // A client that opened the pipe before ConnectNamedPipe was called is reported as this error,
    // though the connection is good.
    if (error == ERROR_PIPE_CONNECTED) return true;
    if (error != ERROR_IO_PENDING) return false;
    HANDLE events[] = {connected_.get(), stop_.get()};
    // With both events set the lower index wins, so a client that has connected is still served
    // when the stop comes at the same time.
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
      // Cancelling only asks for the end of the operation; the waiting GetOverlappedResult call
      // keeps the stack frame alive until the kernel is done with it.
      CancelIoEx(pipe_.get(), &overlapped);
      DWORD ignored = 0;
      GetOverlappedResult(pipe_.get(), &overlapped, &ignored, TRUE);
      return false;
    }
    DWORD ignored = 0;
    return GetOverlappedResult(pipe_.get(), &overlapped, &ignored, FALSE) ||
           GetLastError() == ERROR_PIPE_CONNECTED;
  }

  void Serve() {
    if (!take_clients_) {
      PipeStream stream(pipe_.get());
      handler_(owner_, stream);
      // Disconnected and never listening again: every client stays busy.
      DisconnectNamedPipe(pipe_.get());
      WaitForSingleObject(stop_.get(), INFINITE);
      return;
    }
    while (Connect()) {
      PipeStream stream(pipe_.get());
      handler_(owner_, stream);
      // What was sent reaches the client before the instance lets go of it.
      FlushFileBuffers(pipe_.get());
      // The instance has to be disconnected before ConnectNamedPipe can take the next client on
      // it.
      DisconnectNamedPipe(pipe_.get());
    }
  }

  TestPipeServer& owner_;
  bool take_clients_;
  Handler handler_;
  std::wstring path_;
  ScopedHandle stop_;
  ScopedHandle connected_;
  ScopedHandle pipe_;
  ScopedHandle own_client_;
  std::thread thread_;
};

TestPipeServer::TestPipeServer(const std::string& name, bool take_clients, Handler handler)
    : backend_(std::make_unique<Backend>(*this, name, take_clients, std::move(handler))) {}

TestPipeServer::~TestPipeServer() {
  SetEvent(backend_->stop_.get());
  backend_->thread_.join();
}

void TestPipeServer::WaitForStop() { WaitForSingleObject(backend_->stop_.get(), INFINITE); }

std::string TestPipeServer::UniqueName() {
  static std::atomic<int> counter{0};
  return "Ferrowyn.Test." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(counter++);
}

}  // namespace ferrowyn::testing
