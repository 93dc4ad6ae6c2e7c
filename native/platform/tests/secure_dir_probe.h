#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace ferrowyn::testing {

// What the secure-folder tests look at and set up, per platform. Paths are UTF-8.

// Whether `path` is a folder that only the system may use, with the reason when it is not.
// Linux: a folder (not a link) with mode 0700, owned by root or by this process's user.
// Windows: a folder (not a reparse point) whose DACL is protected and holds exactly the entries
// of the data folder's security text.
::testing::AssertionResult IsSystemOnlyFolder(const std::string& path);

// The item's owner and access rights as text, to show that a refused call changed nothing;
// empty when they cannot be read.
std::string DescribeProtection(const std::string& path);

// Makes a folder that everyone may use.
bool MakeOpenFolder(const std::string& path);

// Hands a folder to an ordinary account, one the secure folder must not trust. False when this
// process may not (Linux: only root may give a folder away; Windows: a test run as LocalSystem
// has no ordinary account of its own).
bool HandToOrdinaryAccount(const std::string& path);

// Makes `link`, a link to the folder `target` that opens as a folder (Linux: a symbolic link;
// Windows: a junction).
bool MakeFolderLink(const std::string& link, const std::string& target);

// What CreateOrSecure gives when the parent folder is missing: the system's own number.
extern const uint32_t kMissingParentError;

}  // namespace ferrowyn::testing
