/*
 * Replaces files so that a reader or a power cut meets either the old content or the new, not a
 * partly written file. Write fills a temporary file in the same folder, flushes and closes it,
 * renames it over the target and then flushes the folder; each step depends on the one before. Two
 * shared instances differ only in the modes they give to files and folders. Failures come back as
 * errno values translated to Windows error numbers.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "native/platform/durable_file.h"
#include "native/platform/linux/durable_file_linux.h"
#include "native/platform/linux/scoped_fd.h"

namespace ferrowyn {
namespace {

OsStatus FailFromErrno(int err) { return OsStatus::Fail(win::WinErrorFromErrno(err)); }

// "/a/b" gives "/a", "/b" gives "/" and a bare "b" gives ".", so the result can always be opened
// as a folder.
std::string ParentFolder(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

OsStatus WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    // A write may take fewer bytes than asked; the loop drops what was taken and goes on with the
    // rest.
    if (written < 0) {
      if (errno == EINTR) continue;
      return FailFromErrno(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return OsStatus::Ok();
}

// A rename or unlink changes the folder, not the file, so the folder itself needs an fsync to make
// the change last.
OsStatus SyncFolder(const std::string& folder) {
  ScopedFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return FailFromErrno(errno);
  if (fsync(dir.get()) != 0) return FailFromErrno(errno);
  return OsStatus::Ok();
}

// A temporary file beside path that no other writer (thread or process) can be using, with
// exactly file_mode whatever the umask (the rename keeps it). On success temp_path names the
// created file.
int CreateTemporary(const std::string& path, mode_t file_mode, std::string& temp_path) {
  // The process id separates processes and the counter separates threads and calls. O_EXCL catches
  // a name left over from an earlier process with the same id, and the next attempt then takes a
  // new number.
  static std::atomic<uint64_t> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter++);
    int fd = open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, file_mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fd;
    }
    if (fchmod(fd, file_mode) != 0) {
      const int err = errno;
      close(fd);
      unlink(temp_path.c_str());
      // close and unlink may overwrite errno, which Write reads to report the failure.
      errno = err;
      return -1;
    }
    return fd;
  }
  errno = EEXIST;
  return -1;
}

class PosixDurableFile : public DurableFile {
 public:
  PosixDurableFile(mode_t file_mode, mode_t folder_mode)
      : file_mode_(file_mode), folder_mode_(folder_mode) {}

  OsStatus Write(const std::string& path, std::string_view bytes) override {
    std::string temp_path;
    ScopedFd file(CreateTemporary(path, file_mode_, temp_path));
    if (!file.valid()) return FailFromErrno(errno);
    OsStatus status = WriteAll(file.get(), bytes);
    // The data must reach the disk before the rename; otherwise a power cut could leave the new
    // name on an empty or partial file.
    if (status && fsync(file.get()) != 0) status = FailFromErrno(errno);
    if (status) {
      // Closing can report a late write error, so it is checked while the old file is still in
      // place.
      if (int err = file.CloseReportingErrno(); err != 0) status = FailFromErrno(err);
    }
    if (status && rename(temp_path.c_str(), path.c_str()) != 0) status = FailFromErrno(errno);
    if (!status) {
      unlink(temp_path.c_str());
      return status;
    }
    // A failure here is reported although the new content already stands under path.
    return SyncFolder(ParentFolder(path));
  }

  OsResult<std::string> Read(const std::string& path, size_t max_bytes) override {
    ScopedFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return OsResult<std::string>::Fail(win::WinErrorFromErrno(errno));
    std::string content;
    char chunk[65536];
    while (true) {
      ssize_t got = read(file.get(), chunk, sizeof chunk);
      if (got < 0) {
        if (errno == EINTR) continue;
        return OsResult<std::string>::Fail(win::WinErrorFromErrno(errno));
      }
      if (got == 0) break;
      // Checked before appending, so content never grows past max_bytes; a file of exactly
      // max_bytes is accepted.
      if (content.size() + static_cast<size_t>(got) > max_bytes) {
        return OsResult<std::string>::Fail(win::kInvalidData);
      }
      content.append(chunk, static_cast<size_t>(got));
    }
    return OsResult<std::string>::Ok(std::move(content));
  }

  OsStatus Remove(const std::string& path) override {
    if (unlink(path.c_str()) != 0) {
      if (errno == ENOENT) return OsStatus::Ok();
      return FailFromErrno(errno);
    }
    // The removal itself must survive a power cut too.
    return SyncFolder(ParentFolder(path));
  }

  bool Exists(const std::string& path) override {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
  }

  OsStatus CreateDirectories(const std::string& path) override {
    if (path.empty()) return OsStatus::Fail(win::kPathNotFound);
    // For "/srv/a/b" this makes "/srv", "/srv/a" and "/srv/a/b" in turn. The search starts at
    // index 1 so that the leading slash gives no empty prefix, and npos makes substr return the
    // whole path for the last round.
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
      std::string prefix = path.substr(0, end);
      if (mkdir(prefix.c_str(), folder_mode_) == 0) {
        // Exactly folder_mode whatever the umask; only the folders made here.
        if (chmod(prefix.c_str(), folder_mode_) != 0) return FailFromErrno(errno);
      } else if (errno != EEXIST) {
        return FailFromErrno(errno);
      }
      if (end == std::string::npos) break;
    }
    // mkdir also says EEXIST when a plain file has the name, so the final path is checked to be a
    // folder.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return FailFromErrno(errno);
    if (!S_ISDIR(info.st_mode)) return OsStatus::Fail(win::kAlreadyExists);
    return OsStatus::Ok();
  }

 private:
  const mode_t file_mode_;
  const mode_t folder_mode_;
};

}  // namespace

DurableFile& SystemDurableFile() {
  static PosixDurableFile files(0600, 0700);
  return files;
}

DurableFile& SharedDurableFile() {
  static PosixDurableFile files(0644, 0755);
  return files;
}

}  // namespace ferrowyn
