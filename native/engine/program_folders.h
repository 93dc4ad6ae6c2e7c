#pragma once

#include <string>

#include "native/platform/known_folders.h"
#include "native/platform/process_env.h"

namespace ferrowyn {

// The folders the runner and the service work in. These only form paths: nothing is created,
// checked or secured here.
//   InstallRoot      <Program Files>/Ferrowyn      programs and the service's mihomo
//   ServiceDataRoot  <ProgramData>/FerrowynTun     the service's "runtime" folder
//   per-user folder  <LOCALAPPDATA>/Ferrowyn       "runtime" (mihomo.yaml, proxy.snapshot), "bin"
class ProgramFolders {
 public:
  explicit ProgramFolders(KnownFolders& known_folders = SystemKnownFolders(),
                          ProcessEnv& env = SystemProcessEnv());

  // Empty when the known folder cannot be had (never "Ferrowyn" alone).
  std::string GetInstallRoot();
  std::string GetServiceDataRoot();
  // LOCALAPPDATA in full; the executable's folder when it is unset.
  std::string GetLocalAppDataPath();
  // The running program's folder; the current directory when the program's path is unknown or
  // too long for a 260-character buffer.
  std::string GetExecutableDirectory();

  // ServiceDataRoot/runtime, or empty.
  std::string GetServiceRuntimeFolder();
  // <LOCALAPPDATA>/Ferrowyn and its "runtime" and "bin" folders; empty when no base is known.
  std::string GetUserFolder();
  std::string GetUserRuntimeFolder();
  std::string GetUserBinFolder();

 private:
  KnownFolders& known_folders_;
  ProcessEnv& env_;
};

}  // namespace ferrowyn
