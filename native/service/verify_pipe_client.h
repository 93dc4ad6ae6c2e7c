#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "native/platform/pipe_server.h"
#include "native/platform/process.h"

namespace ferrowyn {

struct VerifiedClient {
  std::unique_ptr<Process> process;
  uint32_t process_id = 0;
};

// The connected client when its process runs the runner installed at `expected_image`;
// std::nullopt when its id or image cannot be read or the image is any other program.
std::optional<VerifiedClient> VerifyPipeClient(PipeServerConnection& connection,
                                               ProcessLauncher& launcher,
                                               const std::string& expected_image);

}  // namespace ferrowyn
