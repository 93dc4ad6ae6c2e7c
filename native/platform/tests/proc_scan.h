#pragma once

// Looking at processes from outside, as a user with ps would: for tests that check what a
// program left running.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "native/platform/linux/scoped_fd.h"

namespace ferrowyn::proc_scan {

// The whole of a /proc file; empty once its process is gone. Plain reads, because a process
// that ends mid-read fails the read with ESRCH, which a stream buffer turns into an exception.
inline std::string ReadProcFile(const std::string& path) {
  std::string text;
  const ScopedFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd.get(), buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<size_t>(got));
  }
  return got < 0 ? std::string() : text;
}

// True while the process exists and has not ended (a zombie counts as ended).
inline bool ProcessAlive(uint32_t pid) {
  const std::string text = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z';
}

// The live processes whose command line (arguments separated by NUL) contains text.
inline std::vector<uint32_t> ProcessesNaming(const std::string& text) {
  std::vector<uint32_t> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string arguments = ReadProcFile(entry.path() / "cmdline");
    const auto id = static_cast<uint32_t>(std::stoul(name));
    if (arguments.find(text) != std::string::npos && ProcessAlive(id)) found.push_back(id);
  }
  return found;
}

// The live processes whose environment holds exactly the entry "NAME=value": the programs a test
// started with it and whatever they started in turn.
inline std::vector<uint32_t> ProcessesWithEnvironment(const std::string& entry) {
  std::vector<uint32_t> found;
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = process.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string environment = ReadProcFile(process.path() / "environ");
    const auto id = static_cast<uint32_t>(std::stoul(name));
    const std::string wanted = entry + '\0';
    bool has = environment.compare(0, wanted.size(), wanted) == 0 ||
               environment.find('\0' + wanted) != std::string::npos;
    if (has && ProcessAlive(id)) found.push_back(id);
  }
  return found;
}

}  // namespace ferrowyn::proc_scan
