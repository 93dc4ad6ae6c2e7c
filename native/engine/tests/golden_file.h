#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace ferrowyn::testing_support {

// The bytes of a file in tests/golden/, exactly as stored.
inline std::string Golden(const std::string& name) {
  std::ifstream in(std::string(FERROWYN_ENGINE_GOLDEN_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace ferrowyn::testing_support
