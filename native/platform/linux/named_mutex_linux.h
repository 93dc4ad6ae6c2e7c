#pragma once

#include <string>

#include "native/platform/clock.h"
#include "native/platform/named_objects.h"

namespace ferrowyn {

// The mutex whose lock file is path (created when missing).
OsResult<NamedMutexCreation> OpenLinuxNamedMutex(const std::string& path, bool initial_owner,
                                                 Clock& clock);

}  // namespace ferrowyn
