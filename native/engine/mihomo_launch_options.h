#pragma once

#include <string>

#include "native/platform/process.h"

namespace ferrowyn {

// mihomo's command line: "-d <its folder> [-t] -f <config>", run in its own folder. The dry
// check adds "-t"; the long-running start does not and begins suspended so that it can join its
// job before it runs.
ProcessStartOptions MihomoDryCheckOptions(const std::string& mihomo_path,
                                          const std::string& config_path);
ProcessStartOptions MihomoRunOptions(const std::string& mihomo_path,
                                     const std::string& config_path);

}  // namespace ferrowyn
