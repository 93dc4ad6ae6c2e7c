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
  auto process = launcher.Open(*pid);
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
