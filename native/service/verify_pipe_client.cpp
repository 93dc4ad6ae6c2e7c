#include "native/service/verify_pipe_client.h"

#include "native/service/tun_service_identity.h"

namespace ferrowyn {

std::optional<VerifiedClient> VerifyPipeClient(PipeServerConnection& connection,
                                               ProcessLauncher& launcher,
                                               const std::string& expected_image) {
  auto pid = connection.ClientProcessId();
  if (!pid) {
    return std::nullopt;
  }
  // Waiting and reading its image are all the service may do to the runner.
  auto process = launcher.OpenToQuery(*pid);
  if (!process) {
    return std::nullopt;
  }
  // Read through the handle: a process that has ended fails here.
  auto image = (*process)->ImagePath();
  if (!image || !SameImagePath(*image, expected_image)) {
    return std::nullopt;
  }
  return VerifiedClient{std::move(process).value(), *pid};
}

}  // namespace ferrowyn
