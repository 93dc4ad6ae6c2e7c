/*
 * Builds both mihomo command lines in one helper, so that the check and the real run use the same
 * folder and config file and cannot drift apart.
 */
#include "native/engine/mihomo_launch_options.h"

#include "native/engine/path_join.h"

namespace ferrowyn {
namespace {

ProcessStartOptions Options(const std::string& mihomo_path, const std::string& config_path,
                            bool dry_check) {
  const std::string folder = DirectoryPart(mihomo_path);
  ProcessStartOptions options;
  options.program = mihomo_path;
  options.arguments = {"-d", folder};
  if (dry_check) options.arguments.push_back("-t");
  options.arguments.push_back("-f");
  options.arguments.push_back(config_path);
  options.working_directory = folder;
  // A suspended process does nothing until it is resumed, which StartMihomo does after adding it
  // to the job. The dry check has no such step and must start running at once.
  options.suspended = !dry_check;
  return options;
}

}  // namespace

ProcessStartOptions MihomoDryCheckOptions(const std::string& mihomo_path,
                                          const std::string& config_path) {
  return Options(mihomo_path, config_path, true);
}

ProcessStartOptions MihomoRunOptions(const std::string& mihomo_path,
                                     const std::string& config_path) {
  return Options(mihomo_path, config_path, false);
}

}  // namespace ferrowyn
