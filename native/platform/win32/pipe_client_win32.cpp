/*
 * Connects to a named pipe on this machine and hands back a connection that owns the handle.
 * Opening is retried while the pipe is busy, until the caller's time is used up; any other error
 * ends it at once. Reads and writes go through the shared exact-transfer helpers, which need the
 * overlapped mode chosen at opening.
 */
#include <windows.h>

#include <memory>
#include <string>

#include "native/platform/pipe_client.h"
#include "native/platform/win32/pipe_io_win32.h"
#include "native/platform/win32/scoped_handle_win32.h"
#include "native/platform/win32/wide_string_win32.h"

namespace ferrowyn {
namespace {

class Win32PipeConnection final : public PipeConnection {
 public:
  explicit Win32PipeConnection(ScopedHandle pipe) : pipe_(std::move(pipe)) {}

  OsResult<uint32_t> ServerProcessId() override {
    ULONG id = 0;
    if (!GetNamedPipeServerProcessId(pipe_.get(), &id)) {
      return OsResult<uint32_t>::Fail(GetLastError());
    }
    return OsResult<uint32_t>::Ok(id);
  }
  OsStatus Write(const void* data, size_t size, uint32_t timeout_ms) override {
    return WritePipeExactly(pipe_.get(), data, size, timeout_ms);
  }
  OsStatus Read(void* data, size_t size, uint32_t timeout_ms) override {
    return ReadPipeExactly(pipe_.get(), data, size, timeout_ms);
  }

 private:
  ScopedHandle pipe_;
};

class Win32PipeClient final : public PipeClient {
 public:
  OsResult<std::unique_ptr<PipeConnection>> Open(const std::string& name,
                                                 uint32_t wait_ms) override {
    using Result = OsResult<std::unique_ptr<PipeConnection>>;
    const std::wstring path = L"\\\\.\\pipe\\" + Widen(name);
    // One deadline covers all rounds, so retries cannot add up to more than the caller allowed.
    // With wait_ms 0 the pipe is still tried once.
    const ULONGLONG deadline = GetTickCount64() + wait_ms;
    for (;;) {
      // Identification only: the server may learn who we are, never act as us.
      ScopedHandle pipe(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT |
                                        SECURITY_IDENTIFICATION,
                                    nullptr));
      if (pipe) return Result::Ok(std::make_unique<Win32PipeConnection>(std::move(pipe)));
      const DWORD error = GetLastError();
      if (error != ERROR_PIPE_BUSY) return Result::Fail(error);
      // The one instance serves someone else: wait for it to come free, within our time.
      const ULONGLONG now = GetTickCount64();
      // This check also keeps the wait below from being 0, which WaitNamedPipeW would read as the
      // server's default timeout. With wait_ms 500 and 200 ms gone, it waits at most 300.
      if (now >= deadline) return Result::Fail(win::kPipeBusy);
      // A successful wait reserves nothing: another client may take the instance first, so the
      // loop goes back to CreateFileW and may find it busy again.
      if (!WaitNamedPipeW(path.c_str(), static_cast<DWORD>(deadline - now))) {
        const DWORD wait_error = GetLastError();
        // Gone meanwhile, or still taken when the wait ran out.
        if (wait_error == ERROR_FILE_NOT_FOUND) return Result::Fail(win::kFileNotFound);
        if (GetTickCount64() >= deadline) return Result::Fail(win::kPipeBusy);
      }
    }
  }
};

}  // namespace

PipeClient& SystemPipeClient() {
  static Win32PipeClient client;
  return client;
}

}  // namespace ferrowyn
