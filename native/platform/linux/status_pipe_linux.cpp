/*
 * Reads one int from a child's status pipe, across short reads and signals, and sorts the result
 * by how many bytes arrived and their value.
 */
#include "native/platform/linux/status_pipe_linux.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace ferrowyn {

ChildReport ReadChildReport(int fd) {
  int value = 0;
  size_t got = 0;
  while (got < sizeof value) {
    const ssize_t n = read(fd, reinterpret_cast<char*>(&value) + got, sizeof value - got);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    got += static_cast<size_t>(n);
  }
  if (got == 0) {
    return {ChildReport::kExecuted};
  }
  // One to three bytes mean the writer stopped midway.
  if (got != sizeof value) {
    return {ChildReport::kBroken};
  }
  if (value == 0) {
    return {ChildReport::kReady};
  }
  return {ChildReport::kFailed, value};
}

}  // namespace ferrowyn
