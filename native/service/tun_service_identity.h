#pragma once

#include <string>
#include <string_view>

#include "native/engine/tun_protocol.h"

namespace ferrowyn {

// The service's registration (the name is kTunServiceName).
inline constexpr std::string_view kTunServiceDisplayName = "Ferrowyn TUN";
inline constexpr std::string_view kTunServiceDescription =
    "Ferrowyn virtual network adapter and connection recovery.";

// Program names inside InstallRoot, without the platform's executable suffix.
inline constexpr std::string_view kServiceProgramName = "ferrowyn_service";
inline constexpr std::string_view kRunnerProgramName = "oarlight";

// InstallRoot joined with the program name and the executable suffix; empty when InstallRoot is.
std::string InstalledProgramPath(const std::string& install_root, std::string_view program);

// Whether two image paths name the same file as the system compares them (Windows: ignoring
// case; Linux: exactly). Whole strings, no normalisation; an empty path matches nothing.
bool SameImagePath(const std::string& a, const std::string& b);

}  // namespace ferrowyn
