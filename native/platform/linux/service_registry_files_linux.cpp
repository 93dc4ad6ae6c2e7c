/*
 * Turns service configurations and statuses into "key=value" text and back, and keeps them in one
 * folder per service. The Read and Write functions join a path builder, a codec and the shared
 * durable file store. Decoding refuses text that lacks a required entry or holds a malformed
 * number, and the readers report that as kInvalidData. The path builders join strings without
 * checking them, so names have to pass IsValidServiceName beforehand.
 */
#include "native/platform/linux/service_registry_files_linux.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <map>
#include <sstream>

#include "native/platform/linux/durable_file_linux.h"

namespace ferrowyn::scm {
namespace {

// The size limit handed to each read of a config or status file.
constexpr size_t kMaxFileBytes = 64 * 1024;

std::map<std::string, std::string> ParseLines(const std::string& text) {
  std::map<std::string, std::string> entries;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The split is at the first '=', so a value may hold more of them: "binary_path=/bin/x --a=1"
    // gives the value "/bin/x --a=1". Lines without '=' are skipped, and a repeated key keeps its
    // last value.
    const size_t equals = line.find('=');
    if (equals != std::string::npos) {
      entries[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return entries;
}

template <typename T>
std::optional<T> ParseNumber(const std::map<std::string, std::string>& entries,
                             const std::string& key) {
  auto found = entries.find(key);
  if (found == entries.end()) {
    return std::nullopt;
  }
  T value{};
  const char* begin = found->second.data();
  const char* end = begin + found->second.size();
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // The whole value has to be one number that fits T. For uint32_t, "12x", "-1", an empty value
  // and 4294967296 all give nullopt.
  if (ec != std::errc() || ptr != end || begin == end) {
    return std::nullopt;
  }
  return value;
}

// A line break inside a value would end its line early, and the rest would be read back as another
// entry.
bool HasLineBreak(const std::string& value) {
  return value.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

// Without '/' and the two dot names, a name is always a single folder directly below the root. The
// limit is 64 characters.
bool IsValidServiceName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name == "." || name == "..") {
    return false;
  }
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    if (!plain) {
      return false;
    }
  }
  return true;
}

std::string ServiceFolder(const std::string& root, const std::string& name) {
  return root + "/" + name;
}
std::string ConfigPath(const std::string& root, const std::string& name) {
  return ServiceFolder(root, name) + "/config";
}
std::string StatusPath(const std::string& root, const std::string& name) {
  return ServiceFolder(root, name) + "/status";
}
std::string ControlSocketPath(const std::string& root, const std::string& name) {
  return ServiceFolder(root, name) + "/control.sock";
}
std::string DeleteMarkerPath(const std::string& root, const std::string& name) {
  return ServiceFolder(root, name) + "/delete";
}

// Values are written as they are, with no escaping, so WriteConfig checks the text fields for line
// breaks first.
std::string EncodeConfig(const ServiceConfig& config) {
  std::ostringstream out;
  out << "binary_path=" << config.binary_path << "\n"
      << "display_name=" << config.display_name << "\n"
      << "description=" << config.description << "\n"
      << "start_type=" << static_cast<uint32_t>(config.start_type) << "\n";
  return out.str();
}

std::optional<ServiceConfig> DecodeConfig(const std::string& text) {
  const auto entries = ParseLines(text);
  const auto start_type = ParseNumber<uint32_t>(entries, "start_type");
  // Only the start type and the binary path are required; a missing display name or description
  // becomes empty.
  if (!start_type || entries.count("binary_path") == 0) {
    return std::nullopt;
  }
  ServiceConfig config;
  config.binary_path = entries.at("binary_path");
  config.display_name = entries.count("display_name") ? entries.at("display_name") : "";
  config.description = entries.count("description") ? entries.at("description") : "";
  config.start_type = static_cast<ServiceStartType>(*start_type);
  return config;
}

// The keys must match those in DecodeStatus, which requires all eight.
std::string EncodeStatus(const StoredStatus& status) {
  std::ostringstream out;
  out << "state=" << static_cast<uint32_t>(status.report.state) << "\n"
      << "controls_accepted=" << status.report.controls_accepted << "\n"
      << "win32_exit_code=" << status.report.win32_exit_code << "\n"
      << "service_exit_code=" << status.report.service_exit_code << "\n"
      << "check_point=" << status.report.check_point << "\n"
      << "wait_hint_ms=" << status.report.wait_hint_ms << "\n"
      << "process_id=" << status.process_id << "\n"
      << "creation_time=" << status.creation_time << "\n";
  return out.str();
}

std::optional<StoredStatus> DecodeStatus(const std::string& text) {
  const auto entries = ParseLines(text);
  const auto state = ParseNumber<uint32_t>(entries, "state");
  const auto accepted = ParseNumber<uint32_t>(entries, "controls_accepted");
  const auto exit_code = ParseNumber<uint32_t>(entries, "win32_exit_code");
  const auto service_exit_code = ParseNumber<uint32_t>(entries, "service_exit_code");
  const auto check_point = ParseNumber<uint32_t>(entries, "check_point");
  const auto wait_hint = ParseNumber<uint32_t>(entries, "wait_hint_ms");
  const auto pid = ParseNumber<uint32_t>(entries, "process_id");
  const auto creation_time = ParseNumber<uint64_t>(entries, "creation_time");
  // The state is checked against 1 to 7 before the cast to ServiceState. One missing or malformed
  // entry rejects the whole status, so callers never see a half-filled one.
  if (!state || *state < 1 || *state > 7 || !accepted || !exit_code || !service_exit_code ||
      !check_point || !wait_hint || !pid || !creation_time) {
    return std::nullopt;
  }
  StoredStatus status;
  status.report = {static_cast<ServiceState>(*state), *accepted, *exit_code, *service_exit_code,
                   *check_point, *wait_hint};
  status.process_id = *pid;
  status.creation_time = *creation_time;
  return status;
}

OsResult<ServiceConfig> ReadConfig(const std::string& root, const std::string& name) {
  auto text = SharedDurableFile().Read(ConfigPath(root, name), kMaxFileBytes);
  if (!text) {
    // Without a config file there is no registration, so both not-found errors become
    // kServiceDoesNotExist. Other read errors pass through unchanged.
    const uint32_t error = text.error() == win::kFileNotFound || text.error() == win::kPathNotFound
                               ? win::kServiceDoesNotExist
                               : text.error();
    return OsResult<ServiceConfig>::Fail(error);
  }
  auto config = DecodeConfig(*text);
  if (!config) {
    return OsResult<ServiceConfig>::Fail(win::kInvalidData);
  }
  return OsResult<ServiceConfig>::Ok(std::move(*config));
}

OsStatus WriteConfig(const std::string& root, const std::string& name,
                     const ServiceConfig& config) {
  // Refused before anything is written, so an earlier config stays as it was.
  if (HasLineBreak(config.binary_path) || HasLineBreak(config.display_name) ||
      HasLineBreak(config.description)) {
    return OsStatus::Fail(win::kInvalidParameter);
  }
  return SharedDurableFile().Write(ConfigPath(root, name), EncodeConfig(config));
}

OsResult<std::optional<StoredStatus>> ReadStatus(const std::string& root,
                                                 const std::string& name) {
  using Result = OsResult<std::optional<StoredStatus>>;
  auto text = SharedDurableFile().Read(StatusPath(root, name), kMaxFileBytes);
  if (!text) {
    // Only a missing file means that nothing was reported yet. Any other error, kPathNotFound
    // included, goes to the caller.
    return text.error() == win::kFileNotFound ? Result::Ok(std::nullopt)
                                              : Result::Fail(text.error());
  }
  auto status = DecodeStatus(*text);
  if (!status) {
    return Result::Fail(win::kInvalidData);
  }
  return Result::Ok(std::move(status));
}

OsStatus WriteStatus(const std::string& root, const std::string& name,
                     const StoredStatus& status) {
  return SharedDurableFile().Write(StatusPath(root, name), EncodeStatus(status));
}

OsStatus RemoveServiceFolder(const std::string& root, const std::string& name) {
  const std::string folder = ServiceFolder(root, name);
  // The delete marker goes last, so a failure on one of the other files leaves the service marked.
  // Files already gone are skipped, which lets a later call finish a removal that stopped halfway.
  for (const std::string& path : {ConfigPath(root, name), StatusPath(root, name),
                                  ControlSocketPath(root, name), DeleteMarkerPath(root, name)}) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
      return OsStatus::Fail(win::WinErrorFromErrno(errno));
    }
  }
  // rmdir removes only an empty folder, so a file other than these four makes it fail and stays
  // untouched.
  if (rmdir(folder.c_str()) != 0 && errno != ENOENT) {
    return OsStatus::Fail(win::WinErrorFromErrno(errno));
  }
  return OsStatus::Ok();
}

}  // namespace ferrowyn::scm
