#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "native/platform/process.h"

namespace ferrowyn::testing {

// The process tests' child program (process_test_helper) and what they read from it.
inline const std::string kProcessTestHelper = FERROWYN_PROCESS_TEST_HELPER;

inline std::unique_ptr<Process> StartHelper(std::vector<std::string> arguments,
                                            bool suspended = false,
                                            const std::string& folder = "") {
  auto started =
      SystemProcessLauncher().Start({kProcessTestHelper, std::move(arguments), folder, suspended});
  EXPECT_TRUE(started.ok()) << started.error();
  return started ? std::move(started).value() : nullptr;
}

inline std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Polls for a file another process writes; the tests' only bounded busy wait.
inline bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    if (std::filesystem::exists(path)) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The text another process writes into a file, once there is some; "" after 5 s without any.
inline std::string WaitForText(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    if (std::string text = ReadTextFile(path); !text.empty()) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

}  // namespace ferrowyn::testing
