/*
 * Checks LoadSharedLibrary against a small module built for the tests, whose path arrives as
 * FERROWYN_TEST_MODULE. The tests look up its exported function, call it through a typed pointer,
 * and cover failures with a missing file and a plain text file. File names are made by
 * SharedLibraryFileName, so no platform's suffix is written here.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "native/platform/shared_library.h"
#include "native/platform/tests/temp_folder.h"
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
    // This scope destroys the library object before the function is called, so the module's code
    // must stay mapped after its owner is gone.
    auto library = LoadSharedLibrary(FERROWYN_TEST_MODULE);
    ASSERT_TRUE(library.ok());
    answer = reinterpret_cast<AnswerFunction>((*library)->Symbol("FerrowynTestModuleAnswer"));
  }
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
}

TEST(SharedLibrary, WhatCannotBeLoadedFailsWithItsReason) {
  testing::TempFolder dir;
  const std::string not_a_library = dir / SharedLibraryFileName("plain");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the loader opens it.
  std::ofstream(not_a_library) << "not a library";
  for (const std::string& path : {dir / SharedLibraryFileName("missing"), not_a_library}) {
    std::string why;
    auto library = LoadSharedLibrary(path, &why);
    ASSERT_FALSE(library.ok()) << path;
    EXPECT_EQ(library.error(), win::kModNotFound) << path;
    EXPECT_NE(why.find(path), std::string::npos) << why;
  }
}

TEST(SharedLibrary, FileNameIsTheOneTheBuildGivesAModule) {
  EXPECT_EQ(std::filesystem::path(FERROWYN_TEST_MODULE).filename().string(),
            SharedLibraryFileName("ferrowyn_test_module"));
}

}  // namespace
}  // namespace ferrowyn
