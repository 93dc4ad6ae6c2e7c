#pragma once

#include "native/platform/durable_file.h"

namespace ferrowyn {

// Like SystemDurableFile, but the files are readable by every user (0644) and the folders it
// creates open to them (0755), whatever the umask: for what other users' programs must read,
// such as the service registry that every user's runner queries.
DurableFile& SharedDurableFile();

}  // namespace ferrowyn
