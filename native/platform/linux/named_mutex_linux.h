#pragma once

#include <string>

#include "native/platform/named_objects.h"

namespace ferrowyn {

// The mutex whose lock file is path (created when missing).
// A timed wait blocks in the lock and is ended at its deadline by a timer signal to the waiting
// thread (a real-time signal whose handler the first timed wait installs).
OsResult<NamedMutexCreation> OpenLinuxNamedMutex(const std::string& path, bool initial_owner);

}  // namespace ferrowyn
