#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "native/platform/os_result.h"
#include "native/platform/service_host.h"
#include "native/platform/service_manager.h"

// The files of our small service registry, shared by the manager (callers) and the dispatcher
// (the service's own process):
//   <root>/<name>/config        the registration, "key=value" lines
//   <root>/<name>/status        the last reported status, written whole by the service
//   <root>/<name>/control.sock  where the running service takes controls (owner-only)
//   <root>/<name>/delete        present when the service is marked for delete
namespace ferrowyn::scm {

// The variables the manager sets for a service it starts: the service's name and the registry.
inline constexpr char kServiceVariable[] = "FERROWYN_SCM_SERVICE";
inline constexpr char kRootVariable[] = "FERROWYN_SCM_ROOT";
inline constexpr char kDefaultRoot[] = "/var/lib/ferrowyn-scm";

// Service names are plain file names: letters, digits, '.', '_' and '-', not "." or "..".
bool IsValidServiceName(const std::string& name);

std::string ServiceFolder(const std::string& root, const std::string& name);
std::string ConfigPath(const std::string& root, const std::string& name);
std::string StatusPath(const std::string& root, const std::string& name);
std::string ControlSocketPath(const std::string& root, const std::string& name);
std::string DeleteMarkerPath(const std::string& root, const std::string& name);

// A status as written by the service: what it reported, and which process reported it.
struct StoredStatus {
  ServiceStatusReport report;
  uint32_t process_id = 0;
  uint64_t creation_time = 0;  // of that process, to tell a reused id
};

std::string EncodeConfig(const ServiceConfig& config);
std::optional<ServiceConfig> DecodeConfig(const std::string& text);
std::string EncodeStatus(const StoredStatus& status);
std::optional<StoredStatus> DecodeStatus(const std::string& text);

OsResult<ServiceConfig> ReadConfig(const std::string& root, const std::string& name);
OsStatus WriteConfig(const std::string& root, const std::string& name, const ServiceConfig& config);
// std::nullopt when the service has never reported.
OsResult<std::optional<StoredStatus>> ReadStatus(const std::string& root, const std::string& name);
OsStatus WriteStatus(const std::string& root, const std::string& name, const StoredStatus& status);

// Removes the service's folder and everything in it.
OsStatus RemoveServiceFolder(const std::string& root, const std::string& name);

// A control on the wire: 4 bytes control, 4 bytes event type; the answer is 4 bytes.
inline constexpr size_t kControlRequestSize = 8;
inline constexpr size_t kControlReplySize = 4;

}  // namespace ferrowyn::scm
