/*
 * Turns overlapped pipe I/O into blocking calls with a time limit. A request is split into pieces,
 * each started, awaited and, if time runs out, cancelled; one event and one deadline are shared by
 * all pieces of a call. The same single-piece step also drains a pipe until its other end closes.
 */
#include "native/platform/win32/pipe_io_win32.h"

#include <algorithm>

#include "native/platform/win32/scoped_handle_win32.h"

namespace ferrowyn {
namespace {

// Windows reports a closed or disconnected pipe under several codes; callers get one for all of
// them.
uint32_t TransferError(DWORD error) {
  switch (error) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      return win::kBrokenPipe;
    default:
      return error;
  }
}

// One overlapped read or write of up to `size` bytes, finished or cancelled before it returns.
OsResult<DWORD> TransferPiece(HANDLE pipe, bool write, void* data, DWORD size, DWORD wait_ms,
                              HANDLE done) {
  using Result = OsResult<DWORD>;
  // The kernel writes to this structure and to the caller's buffer until the transfer ends, so no
  // path may return while it is pending.
  OVERLAPPED overlapped{};
  overlapped.hEvent = done;
  ResetEvent(done);
  DWORD moved = 0;
  const BOOL finished = write ? WriteFile(pipe, data, size, &moved, &overlapped)
                              : ReadFile(pipe, data, size, &moved, &overlapped);
  if (!finished) {
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) return Result::Fail(TransferError(error));
    if (WaitForSingleObject(done, wait_ms) != WAIT_OBJECT_0) {
      // Cancelling is only a request, hence the blocking GetOverlappedResult after it. Bytes that
      // did move are reported as success, so TransferExactly counts them and can still finish if
      // they were the last ones.
      CancelIoEx(pipe, &overlapped);
      // The cancelled transfer may have finished meanwhile; either way it is over now.
      if (GetOverlappedResult(pipe, &overlapped, &moved, TRUE) && moved > 0) return Result::Ok(moved);
      return Result::Fail(win::kTimeout);
    }
    if (!GetOverlappedResult(pipe, &overlapped, &moved, FALSE)) {
      return Result::Fail(TransferError(GetLastError()));
    }
  }
  return Result::Ok(moved);
}

OsStatus TransferExactly(HANDLE pipe, bool write, unsigned char* data, size_t size,
                         uint32_t timeout_ms) {
  ScopedHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!done) return OsStatus::Fail(GetLastError());
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  size_t offset = 0;
  while (offset < size) {
    const ULONGLONG now = GetTickCount64();
    // A timeout of 0 fails here before anything is moved, unless size is 0, which succeeds without
    // touching the pipe.
    if (now >= deadline) return OsStatus::Fail(win::kTimeout);
    // Pieces are capped at 1 MiB, which also keeps the cast to DWORD from cutting a large size_t:
    // 2.5 MiB goes as 1048576, 1048576 and 524288 bytes at most.
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(size - offset, 1u << 20));
    auto moved = TransferPiece(pipe, write, data + offset, piece,
                               static_cast<DWORD>(deadline - now), done.get());
    if (!moved) return OsStatus::Fail(moved.error());
    // A read of nothing is the other end's orderly close.
    if (*moved == 0) return OsStatus::Fail(win::kBrokenPipe);
    offset += *moved;
  }
  return OsStatus::Ok();
}

}  // namespace

OsStatus WritePipeExactly(HANDLE pipe, const void* data, size_t size, uint32_t timeout_ms) {
  // The cast only fits the shared signature; with `write` true the buffer goes to WriteFile, which
  // just reads it.
  return TransferExactly(pipe, true, static_cast<unsigned char*>(const_cast<void*>(data)), size,
                         timeout_ms);
}

OsStatus ReadPipeExactly(HANDLE pipe, void* data, size_t size, uint32_t timeout_ms) {
  return TransferExactly(pipe, false, static_cast<unsigned char*>(data), size, timeout_ms);
}

void WaitForPipeClose(HANDLE pipe, uint32_t timeout_ms) {
  ScopedHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!done) return;
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  unsigned char sink[256];
  for (ULONGLONG now = GetTickCount64(); now < deadline; now = GetTickCount64()) {
    auto moved = TransferPiece(pipe, false, sink, sizeof sink, static_cast<DWORD>(deadline - now),
                               done.get());
    // A failure of any kind, a timeout included, ends the wait just as a close does; the caller is
    // not told which it was.
    if (!moved || *moved == 0) return;
  }
}

}  // namespace ferrowyn
