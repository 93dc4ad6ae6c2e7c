#include "native/service/prepare_service_data_root.h"

namespace ferrowyn {

bool PrepareServiceDataRoot(ProgramFolders& folders, SecureDir& secure_dir) {
  const std::string root = folders.GetServiceDataRoot();
  if (root.empty() || !secure_dir.CreateOrSecure(root)) {
    return false;
  }
  // The engine creates "runtime" at connect; one that exists already gets the same checks, so
  // mihomo.yaml is never written through a link or into a folder someone else controls.
  const OsStatus runtime = secure_dir.SecureExisting(folders.GetServiceRuntimeFolder());
  return runtime.ok() || runtime.error() == win::kFileNotFound;
}

}  // namespace ferrowyn
