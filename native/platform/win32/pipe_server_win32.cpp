#include <windows.h>
// sddl.h needs the types of windows.h first.
#include <sddl.h>

#include <memory>
#include <string>

#include "native/platform/pipe_server.h"
#include "native/platform/win32/pipe_io_win32.h"
#include "native/platform/win32/scoped_handle_win32.h"
#include "native/platform/win32/security_descriptor_win32.h"
#include "native/platform/win32/wide_string_win32.h"

namespace ferrowyn {
namespace {

// All access for LocalSystem and the Administrators, read and write for interactive users;
// nothing inherited from elsewhere.
constexpr wchar_t kPipeSddl[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GRGW;;;IU)";
// One request in, one reply out.
constexpr DWORD kOutputBufferBytes = 272;
constexpr DWORD kInputBufferBytes = 880;
constexpr DWORD kDefaultTimeoutMs = 1000;
// How long a served client has to take the reply and close before it is disconnected.
constexpr uint32_t kCloseGraceMs = 1000;

class Win32PipeServerConnection final : public PipeServerConnection {
 public:
  explicit Win32PipeServerConnection(HANDLE pipe) : pipe_(pipe) {}
  // Disconnecting drops whatever the client has not read yet: give it the time to read the
  // reply and close first.
  ~Win32PipeServerConnection() override {
    WaitForPipeClose(pipe_, kCloseGraceMs);
    DisconnectNamedPipe(pipe_);
  }

  OsResult<uint32_t> ClientProcessId() override {
    ULONG id = 0;
    if (!GetNamedPipeClientProcessId(pipe_, &id)) return OsResult<uint32_t>::Fail(GetLastError());
    return OsResult<uint32_t>::Ok(id);
  }
  OsStatus Write(const void* data, size_t size, uint32_t timeout_ms) override {
    return WritePipeExactly(pipe_, data, size, timeout_ms);
  }
  OsStatus Read(void* data, size_t size, uint32_t timeout_ms) override {
    return ReadPipeExactly(pipe_, data, size, timeout_ms);
  }

 private:
  HANDLE pipe_;
};

class Win32PipeInstance final : public PipeInstance {
 public:
  Win32PipeInstance(ScopedHandle pipe, ScopedHandle connected, HANDLE wake)
      : pipe_(std::move(pipe)), connected_(std::move(connected)), wake_(wake) {}

  ~Win32PipeInstance() override { CancelPendingConnect(); }

  OsResult<std::unique_ptr<PipeServerConnection>> WaitForClient(uint32_t slice_ms) override {
    using Result = OsResult<std::unique_ptr<PipeServerConnection>>;
    if (taken_) return Result::Fail(win::kPipeConnected);
    if (!pending_) {
      overlapped_ = OVERLAPPED{};
      overlapped_.hEvent = connected_.get();
      ResetEvent(connected_.get());
      if (ConnectNamedPipe(pipe_.get(), &overlapped_)) return Take();
      const DWORD error = GetLastError();
      if (error == ERROR_PIPE_CONNECTED) return Take();
      if (error != ERROR_IO_PENDING) return Result::Fail(error);
      pending_ = true;
    }
    // The wake first, so a stop is never lost behind a client arriving at the same time.
    HANDLE waits[] = {wake_, connected_.get()};
    const DWORD result = WaitForMultipleObjects(2, waits, FALSE, slice_ms);
    if (result == WAIT_OBJECT_0) {
      CancelPendingConnect();
      return Result::Fail(win::kOperationAborted);
    }
    if (result == WAIT_TIMEOUT) return Result::Fail(win::kWaitTimeout);
    if (result != WAIT_OBJECT_0 + 1) return Result::Fail(GetLastError());
    DWORD ignored = 0;
    pending_ = false;
    if (!GetOverlappedResult(pipe_.get(), &overlapped_, &ignored, FALSE)) {
      return Result::Fail(GetLastError());
    }
    return Take();
  }

 private:
  OsResult<std::unique_ptr<PipeServerConnection>> Take() {
    taken_ = true;
    return OsResult<std::unique_ptr<PipeServerConnection>>::Ok(
        std::make_unique<Win32PipeServerConnection>(pipe_.get()));
  }

  void CancelPendingConnect() {
    if (!pending_) return;
    CancelIoEx(pipe_.get(), &overlapped_);
    DWORD ignored = 0;
    GetOverlappedResult(pipe_.get(), &overlapped_, &ignored, TRUE);
    pending_ = false;
  }

  ScopedHandle pipe_;
  ScopedHandle connected_;
  HANDLE wake_;
  OVERLAPPED overlapped_{};
  bool pending_ = false;
  bool taken_ = false;
};

class Win32PipeServer final : public PipeServer {
 public:
  Win32PipeServer(std::wstring path, ScopedHandle wake)
      : path_(std::move(path)), wake_(std::move(wake)) {}

  OsResult<std::unique_ptr<PipeInstance>> CreateInstance() override {
    using Result = OsResult<std::unique_ptr<PipeInstance>>;
    if (security_.get() == nullptr) return Result::Fail(win::kAccessDenied);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, security_.get(), FALSE};
    // The first instance only: a pipe of this name made by anyone else is refused.
    ScopedHandle pipe(CreateNamedPipeW(
        path_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
        kOutputBufferBytes, kInputBufferBytes, kDefaultTimeoutMs, &attributes));
    if (!pipe) {
      // Another server's instance of the name: refused by the first-instance rule (some
      // systems report the instance limit, busy, instead of access denied).
      const DWORD error = GetLastError();
      return Result::Fail(error == ERROR_PIPE_BUSY ? win::kAccessDenied : error);
    }
    ScopedHandle connected(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!connected) return Result::Fail(GetLastError());
    return Result::Ok(
        std::make_unique<Win32PipeInstance>(std::move(pipe), std::move(connected), wake_.get()));
  }

  void Wake() override { SetEvent(wake_.get()); }

 private:
  std::wstring path_;
  ScopedHandle wake_;
  SecurityDescriptor security_{kPipeSddl};
};

}  // namespace

OsResult<std::unique_ptr<PipeServer>> CreatePipeServer(const std::string& name) {
  using Result = OsResult<std::unique_ptr<PipeServer>>;
  // Auto-reset: the wait that returns aborted uses up every wake given before it.
  ScopedHandle wake(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!wake) return Result::Fail(GetLastError());
  auto server = std::make_unique<Win32PipeServer>(L"\\\\.\\pipe\\" + Widen(name), std::move(wake));
  return Result::Ok(std::move(server));
}

}  // namespace ferrowyn
