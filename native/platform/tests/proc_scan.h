#pragma once

// Looking at processes from outside, as a user with ps would: for tests that check what a
// program left running.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ferrowyn::proc_scan {

// True while the process exists and has not ended (a zombie counts as ended).
inline bool ProcessAlive(uint32_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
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
    std::ifstream cmdline(entry.path() / "cmdline");
    const std::string arguments((std::istreambuf_iterator<char>(cmdline)),
                                std::istreambuf_iterator<char>());
    const auto id = static_cast<uint32_t>(std::stoul(name));
    if (arguments.find(text) != std::string::npos && ProcessAlive(id)) found.push_back(id);
  }
  return found;
}

}  // namespace ferrowyn::proc_scan
