/*
 * Reads, writes and removes whole files and creates folder chains, with system errors turned into
 * status values. A write goes to a temporary file beside the target, is flushed, and is then
 * renamed over the target, so the target's name never stands for half-written content. The object
 * holds no state of its own; the one shared item is the atomic counter behind the temporary names.
 */
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <string>

#include "native/platform/durable_file.h"
#include "native/platform/win32/scoped_handle_win32.h"
#include "native/platform/win32/wide_string_win32.h"

namespace ferrowyn {
namespace {

// A missing folder on the way is, for the caller, a missing file.
uint32_t FileError(DWORD error) {
  return error == ERROR_PATH_NOT_FOUND ? win::kFileNotFound : static_cast<uint32_t>(error);
}

OsStatus WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    // Pieces of at most 1 MiB keep the length within a DWORD whatever the input size; 2.5 MiB goes
    // out as 1, 1 and 0.5 MiB when each write is complete.
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), piece, &written, nullptr)) {
      return OsStatus::Fail(GetLastError());
    }
    // A successful write of zero bytes would otherwise repeat this loop for ever.
    if (written == 0) return OsStatus::Fail(win::kDiskFull);
    bytes.remove_prefix(written);
  }
  return OsStatus::Ok();
}

// A temporary file beside path that no other writer (thread or process) can be using.
ScopedHandle CreateTemporary(const std::wstring& path, std::wstring& temp_path) {
  static std::atomic<uint64_t> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The process id separates processes and the counter separates threads, giving names such as
    // "a.json.tmp.4120.0". It must be the target's folder, so that the final rename stays on one
    // volume.
    temp_path = path + L".tmp." + std::to_wstring(GetCurrentProcessId()) + L"." +
                std::to_wstring(counter++);
    ScopedHandle file(CreateFileW(temp_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    // CREATE_NEW refuses a name that exists, perhaps left by an ended process with the same id,
    // and the next counter value is tried. Any other error ends the search at once.
    if (file || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return ScopedHandle();
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

class Win32DurableFile final : public DurableFile {
 public:
  OsStatus Write(const std::string& path, std::string_view bytes) override {
    const std::wstring wide = Widen(path);
    std::wstring temp_path;
    ScopedHandle file = CreateTemporary(wide, temp_path);
    if (!file) return OsStatus::Fail(FileError(GetLastError()));
    OsStatus status = WriteAll(file.get(), bytes);
    if (status && !FlushFileBuffers(file.get())) status = OsStatus::Fail(GetLastError());
    // The handle was opened without sharing, so it must be closed before the file can be renamed
    // or deleted by name.
    file.Reset();
    // Write-through: the rename is on disk when the call returns, as the folder sync on Linux.
    if (status && !MoveFileExW(temp_path.c_str(), wide.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      status = OsStatus::Fail(GetLastError());
    }
    // The status was recorded earlier, so whatever this clean-up does to the last error cannot
    // change what the caller sees.
    if (!status) DeleteFileW(temp_path.c_str());
    return status;
  }

  OsResult<std::string> Read(const std::string& path, size_t max_bytes) override {
    // The share flags let others open the file for writing or deletion while it is being read.
    ScopedHandle file(CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return OsResult<std::string>::Fail(FileError(GetLastError()));
    std::string content;
    char chunk[65536];
    while (true) {
      DWORD got = 0;
      if (!ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) {
        return OsResult<std::string>::Fail(GetLastError());
      }
      if (got == 0) break;
      // Checked before appending, so content never exceeds max_bytes; a file of exactly max_bytes
      // is still accepted.
      if (content.size() + got > max_bytes) return OsResult<std::string>::Fail(win::kInvalidData);
      content.append(chunk, got);
    }
    return OsResult<std::string>::Ok(std::move(content));
  }

  OsStatus Remove(const std::string& path) override {
    if (DeleteFileW(Widen(path).c_str())) return OsStatus::Ok();
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return OsStatus::Ok();
    return OsStatus::Fail(error);
  }

  bool Exists(const std::string& path) override {
    return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  OsStatus CreateDirectories(const std::string& path) override {
    const std::wstring wide = Widen(path);
    if (wide.empty()) return OsStatus::Fail(win::kPathNotFound);
    // Each prefix that ends before a separator, then the whole path; the drive ("C:") and the
    // root are never created.
    for (size_t end = 0; end <= wide.size(); ++end) {
      if (end < wide.size() && !IsSeparator(wide[end])) continue;
      const std::wstring prefix = wide.substr(0, end);
      // For "C:\a\b" the prefixes are "C:", which is skipped, then "C:\a" and "C:\a\b". Doubled or
      // trailing separators give prefixes that end in a separator and are skipped too.
      if (prefix.empty() || IsSeparator(prefix.back()) ||
          (prefix.size() == 2 && prefix[1] == L':')) {
        continue;
      }
      const DWORD attributes = GetFileAttributesW(prefix.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        // A file in the way: at the end it takes the name, before the end it is no folder.
        const bool last = wide.find_first_not_of(L"\\/", end) == std::wstring::npos;
        // With a file at "C:\a", asking for "C:\a" or "C:\a\" gives kAlreadyExists, and asking for
        // "C:\a\b" gives kPathNotFound.
        return OsStatus::Fail(last ? win::kAlreadyExists : win::kPathNotFound);
      }
      // Another thread or process may create the folder after the attribute check, which is as
      // good as creating it here.
      if (!CreateDirectoryW(prefix.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return OsStatus::Fail(GetLastError());
      }
    }
    return OsStatus::Ok();
  }
};

}  // namespace

DurableFile& SystemDurableFile() {
  static Win32DurableFile files;
  return files;
}

}  // namespace ferrowyn
