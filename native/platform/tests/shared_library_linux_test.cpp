/*
 * Checks LoadSharedLibrary and SharedLibraryFileName with paths and a suffix fixed for Linux. A
 * module built for the tests supplies the function that is looked up and called, and two unusable
 * paths supply the failures.
 */
#include "native/platform/shared_library.h"

#include <gtest/gtest.h>

#include <string>

#include "native/platform/win_errors.h"

namespace ferrowyn {
namespace {

using AnswerFunction = int (*)();

TEST(SharedLibrary, ExportedSymbolsAreFoundAndOthersAreNot) {
  auto library = LoadSharedLibrary(FERROWYN_TEST_MODULE);
  ASSERT_TRUE(library.ok()) << library.error();
  auto answer = reinterpret_cast<AnswerFunction>((*library)->Symbol("FerrowynTestModuleAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ((*library)->Symbol("FerrowynNoSuchSymbol"), nullptr);
}

TEST(SharedLibrary, StaysUsableAfterTheObjectIsGone) {
  AnswerFunction answer = nullptr;
  {
    // The library object ends with this scope, while the pointer taken from it is called
    // afterwards.
    auto library = LoadSharedLibrary(FERROWYN_TEST_MODULE);
    ASSERT_TRUE(library.ok());
    answer = reinterpret_cast<AnswerFunction>((*library)->Symbol("FerrowynTestModuleAnswer"));
  }
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
}

TEST(SharedLibrary, WhatCannotBeLoadedFailsWithItsReason) {
  // One path does not exist and the other names a text file. Both must give kModNotFound, so the
  // reason text, which has to contain the path, carries the detail.
  for (const std::string& path : {std::string("/nonexistent/library.so"), std::string("/etc/hostname")}) {
    std::string why;
    auto library = LoadSharedLibrary(path, &why);
    ASSERT_FALSE(library.ok()) << path;
    EXPECT_EQ(library.error(), win::kModNotFound) << path;
    EXPECT_NE(why.find(path), std::string::npos) << why;
  }
}

TEST(SharedLibrary, FileNameTakesThePlatformSuffix) {
  // Only the suffix is added; no "lib" goes in front.
  EXPECT_EQ(SharedLibraryFileName("oarlight_window"), "oarlight_window.so");
}

}  // namespace
}  // namespace ferrowyn
