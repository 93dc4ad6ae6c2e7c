#pragma once

#include <memory>

#include "native/platform/linux/scoped_fd.h"
#include "native/platform/os_result.h"
#include "native/platform/process.h"

namespace ferrowyn {

// Starts a running child as SystemProcessLauncher().Start does, except that its standard output
// is a pipe: the read end (close-on-exec) comes back in `output`, and it reads end of file once
// the child and its own children have closed theirs. A suspended start: kInvalidParameter.
OsResult<std::unique_ptr<Process>> StartWithOutputPipe(const ProcessStartOptions& options,
                                                       ScopedFd& output);

}  // namespace ferrowyn
