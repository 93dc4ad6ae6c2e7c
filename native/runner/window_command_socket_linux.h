#pragma once

#include <string>

#include "native/platform/os_result.h"

namespace ferrowyn {

// Where the window titled title takes commands from other programs of the same user and
// session: a Unix socket in the session's private folder (folder; empty for the default one).
// The folder is made and checked on the way.
OsResult<std::string> WindowCommandSocketPath(const std::string& title,
                                              const std::string& folder = std::string());

// The commands and the answer on that socket: one line each way.
inline constexpr const char* kWindowCommandRestore = "restore";
inline constexpr const char* kWindowCommandExit = "exit";
inline constexpr const char* kWindowCommandDone = "ok";

}  // namespace ferrowyn
