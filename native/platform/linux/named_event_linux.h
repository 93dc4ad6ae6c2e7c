#pragma once

#include <memory>
#include <string>

#include "native/platform/named_event.h"

namespace ferrowyn {

// The event whose FIFO is path: created (an existing one is kAlreadyExists) or opened (a missing
// one is kFileNotFound).
OsResult<std::unique_ptr<NamedEvent>> CreateLinuxNamedEvent(const std::string& path);
OsResult<std::unique_ptr<NamedEvent>> OpenLinuxNamedEvent(const std::string& path);

}  // namespace ferrowyn
