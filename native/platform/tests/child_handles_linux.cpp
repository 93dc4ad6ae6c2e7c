/*
 * Opens files whose descriptors survive exec, and tells from inside a child which descriptors it
 * has, using /proc/self/fd and fcntl.
 */
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "native/platform/tests/child_handles.h"

namespace ferrowyn::testing {
namespace {

std::string DescriptorTarget(int fd) {
  // readlink writes no terminator, so the string is built from the length it returns.
  char target[512] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : "closed";
}

}  // namespace

InheritableFile::InheritableFile(const std::string& path)
    : handle_(open(path.c_str(), O_RDWR | O_CREAT, 0600)) {}  // no O_CLOEXEC on purpose

InheritableFile::~InheritableFile() {
  if (valid()) close(static_cast<int>(handle_));
}

bool InheritableFile::valid() const { return handle_ >= 0; }

std::string InheritableFile::Token() const { return std::to_string(handle_); }

std::string StandardStreamKind(int stream) {
  const std::string target = DescriptorTarget(stream);
  return target == "/dev/null" ? "null" : target;
}

bool InheritedMoreThanStandardStreams(const std::string&, const std::string&) {
  // F_GETFD fails on a descriptor that is not open, so the first success proves one beyond 0, 1
  // and 2. Neither argument is needed for that.
  for (int fd = 3; fd < 1024; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) return true;
  }
  return false;
}

std::vector<uint32_t> ImpossibleProcessIds() {
  std::ifstream pid_max_file("/proc/sys/kernel/pid_max");
  uint32_t pid_max = 0;
  pid_max_file >> pid_max;
  std::vector<uint32_t> ids{0u, 0xFFFFFFFFu};
  // Linux hands out ids below pid_max: with 32768, the id 32769 is impossible. If the file cannot
  // be read, pid_max is 0 and this id is left out.
  if (pid_max > 0) ids.push_back(pid_max + 1);
  return ids;
}

}  // namespace ferrowyn::testing
