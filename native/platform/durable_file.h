#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "native/platform/os_result.h"

namespace ferrowyn {

// Files that must survive a crash or power cut whole or not at all. Write goes through a
// temporary file in the same folder, flushed to disk, then a replacing rename and a flush of the
// folder: readers see the old content or the new one, never a mix, never an empty file.
// Bytes are written exactly as given (a format that wants CRLF passes CRLF).
// What it writes may hold secrets (credentials, keys): the files it writes and the folders it
// creates are their owner's alone (on Linux 0600 and 0700 whatever the umask; on Windows they
// take the access of the folder they are in, which for the per-user folder is the user's own).
// Paths are UTF-8. Thread-safe for distinct paths.
class DurableFile {
 public:
  virtual ~DurableFile() = default;
  virtual OsStatus Write(const std::string& path, std::string_view bytes) = 0;
  // The whole file; fails with kInvalidData when it is larger than max_bytes and with
  // kFileNotFound when it does not exist.
  virtual OsResult<std::string> Read(const std::string& path, size_t max_bytes) = 0;
  // Deleting a file that does not exist succeeds.
  virtual OsStatus Remove(const std::string& path) = 0;
  virtual bool Exists(const std::string& path) = 0;
  // Creates the folder and its missing parents; an existing folder succeeds.
  virtual OsStatus CreateDirectories(const std::string& path) = 0;
};

DurableFile& SystemDurableFile();

}  // namespace ferrowyn
