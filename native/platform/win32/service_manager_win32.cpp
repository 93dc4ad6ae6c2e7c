/*
 * Installs, configures, queries, starts, controls and deletes Windows services by name. Each
 * method builds a ServiceCall, which opens the manager and usually the service, checks ok(), makes
 * its request and turns the outcome into an OsStatus or OsResult. The manager object keeps no
 * state between calls, so what one call finds may have changed by the next.
 */
#include <windows.h>
// The interface's method names, not the ANSI/Unicode macros of windows.h.
#undef CreateService
#undef StartService

#include <string>
#include <vector>

#include "native/platform/service_manager.h"
#include "native/platform/win32/scoped_service_handle_win32.h"
#include "native/platform/win32/wide_string_win32.h"

namespace ferrowyn {
namespace {

// Every call opens the manager and the service with only the rights it needs, and closes both
// before it returns.
class ServiceCall {
 public:
  // Stops at the first failure and keeps its error number for error(). With an empty name only the
  // manager is opened: ok() is then true while service() is null, which CreateService relies on.
  ServiceCall(DWORD manager_access, const std::string& name, DWORD service_access)
      : manager_(OpenSCManagerW(nullptr, nullptr, manager_access)) {
    if (!manager_) {
      error_ = GetLastError();
      return;
    }
    if (name.empty()) return;
    service_ = ScopedServiceHandle(OpenServiceW(manager_.get(), Widen(name).c_str(), service_access));
    if (!service_) error_ = GetLastError();
  }
  bool ok() const { return error_ == ERROR_SUCCESS; }
  uint32_t error() const { return error_; }
  SC_HANDLE manager() const { return manager_.get(); }
  SC_HANDLE service() const { return service_.get(); }

 private:
  // Members are destroyed in reverse order, so the service handle closes before the manager's.
  ScopedServiceHandle manager_;
  ScopedServiceHandle service_;
  DWORD error_ = ERROR_SUCCESS;
};

// Wrap the Windows call itself in this, as the methods below do: GetLastError is then read before
// temporaries such as widened strings are destroyed and can change it.
OsStatus Result(BOOL succeeded) {
  return succeeded ? OsStatus::Ok() : OsStatus::Fail(GetLastError());
}

class Win32ServiceManager final : public ServiceManager {
 public:
  OsResult<ServiceStatus> QueryStatus(const std::string& name) override {
    ServiceCall call(SC_MANAGER_CONNECT, name, SERVICE_QUERY_STATUS);
    if (!call.ok()) return OsResult<ServiceStatus>::Fail(call.error());
    SERVICE_STATUS_PROCESS process{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(call.service(), SC_STATUS_PROCESS_INFO,
                              reinterpret_cast<BYTE*>(&process), sizeof process, &needed)) {
      return OsResult<ServiceStatus>::Fail(GetLastError());
    }
    ServiceStatus status;
    // Cast without a check, so the values of ServiceState must equal the SERVICE_* state numbers
    // of Windows.
    status.state = static_cast<ServiceState>(process.dwCurrentState);
    status.process_id = process.dwProcessId;
    status.win32_exit_code = process.dwWin32ExitCode;
    return OsResult<ServiceStatus>::Ok(status);
  }

  OsStatus CreateService(const std::string& name, const ServiceConfig& config) override {
    // The service does not exist yet, so only the manager is opened, with the right to create.
    ServiceCall call(SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE, "", 0);
    if (!call.ok()) return OsStatus::Fail(call.error());
    // An own process under LocalSystem: no account, no password, no group, no dependencies.
    ScopedServiceHandle service(CreateServiceW(
        call.manager(), Widen(name).c_str(), Widen(config.display_name).c_str(),
        SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, static_cast<DWORD>(config.start_type),
        SERVICE_ERROR_NORMAL, Widen(config.binary_path).c_str(), nullptr, nullptr, nullptr,
        nullptr, nullptr));
    if (!service) return OsStatus::Fail(GetLastError());
    if (!config.description.empty()) {
      std::wstring description = Widen(config.description);
      // The structure wants a writable pointer, hence the local string. Ok from this method means
      // the service exists; it does not tell whether the description was stored.
      SERVICE_DESCRIPTIONW info{description.data()};
      ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &info);
    }
    return OsStatus::Ok();
  }

  OsResult<ServiceConfig> QueryConfig(const std::string& name) override {
    using Result = OsResult<ServiceConfig>;
    ServiceCall call(SC_MANAGER_CONNECT, name, SERVICE_QUERY_CONFIG);
    if (!call.ok()) return Result::Fail(call.error());
    DWORD needed = 0;
    // Expected to fail: with no buffer it only reports the bytes needed.
    QueryServiceConfigW(call.service(), nullptr, 0, &needed);
    // The strings lie behind the structure in the same buffer, so it must be larger than the
    // structure. The added size leaves room for one structure even if `needed` stayed 0: 300
    // needed bytes make 364 in a 64-bit build.
    std::vector<unsigned char> buffer(needed + sizeof(QUERY_SERVICE_CONFIGW));
    auto* stored = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (!QueryServiceConfigW(call.service(), stored, static_cast<DWORD>(buffer.size()), &needed)) {
      return Result::Fail(GetLastError());
    }
    ServiceConfig config;
    // These pointers lead into `buffer`, so the texts are copied out as UTF-8 strings before it
    // goes.
    config.binary_path = stored->lpBinaryPathName ? Narrow(stored->lpBinaryPathName) : "";
    config.display_name = stored->lpDisplayName ? Narrow(stored->lpDisplayName) : "";
    config.start_type = static_cast<ServiceStartType>(stored->dwStartType);

    // The description is not part of the main configuration and takes its own size query and read.
    // If that read fails, or no description is set, the rest is still returned and the description
    // keeps its default.
    needed = 0;
    QueryServiceConfig2W(call.service(), SERVICE_CONFIG_DESCRIPTION, nullptr, 0, &needed);
    std::vector<unsigned char> description(needed + sizeof(SERVICE_DESCRIPTIONW));
    if (QueryServiceConfig2W(call.service(), SERVICE_CONFIG_DESCRIPTION, description.data(),
                             static_cast<DWORD>(description.size()), &needed)) {
      const auto* text = reinterpret_cast<SERVICE_DESCRIPTIONW*>(description.data());
      if (text->lpDescription != nullptr) config.description = Narrow(text->lpDescription);
    }
    return Result::Ok(std::move(config));
  }

  // The start type and the path are both sent on each call, so to change just one, pass the other
  // as QueryConfig returned it.
  OsStatus ChangeConfig(const std::string& name, ServiceStartType start_type,
                        const std::string& binary_path) override {
    ServiceCall call(SC_MANAGER_CONNECT, name, SERVICE_CHANGE_CONFIG);
    if (!call.ok()) return OsStatus::Fail(call.error());
    // The type, the error control and everything else stay as they are.
    return Result(ChangeServiceConfigW(call.service(), SERVICE_NO_CHANGE,
                                       static_cast<DWORD>(start_type), SERVICE_NO_CHANGE,
                                       Widen(binary_path).c_str(), nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr));
  }

  OsStatus SetDescription(const std::string& name, const std::string& description) override {
    ServiceCall call(SC_MANAGER_CONNECT, name, SERVICE_CHANGE_CONFIG);
    if (!call.ok()) return OsStatus::Fail(call.error());
    // An empty text removes the stored description; a null pointer would leave it unchanged.
    std::wstring text = Widen(description);
    SERVICE_DESCRIPTIONW info{text.data()};
    return Result(ChangeServiceConfig2W(call.service(), SERVICE_CONFIG_DESCRIPTION, &info));
  }

  // Ok means the start was accepted, and the service may still be starting; QueryStatus shows when
  // it runs. A service already running gives an error.
  OsStatus StartService(const std::string& name) override {
    ServiceCall call(SC_MANAGER_CONNECT, name, SERVICE_START);
    if (!call.ok()) return OsStatus::Fail(call.error());
    return Result(StartServiceW(call.service(), 0, nullptr));
  }

  OsStatus ControlService(const std::string& name, ServiceControl control,
                          uint32_t /*event_type*/) override {
    // The manager delivers shutdown and power events itself; a program may send only the
    // others, and the manager refuses the rest with its own error.
    ServiceCall call(SC_MANAGER_CONNECT, name, SERVICE_STOP | SERVICE_INTERROGATE);
    // Both rights are asked for whatever the control is, so a caller who holds only one of them
    // fails here.
    if (!call.ok()) return OsStatus::Fail(call.error());
    SERVICE_STATUS status{};
    // The leading :: picks the Windows function; without it the name would mean this method. A
    // stop is only requested here, so the service may still be stopping when Ok comes back.
    return Result(::ControlService(call.service(), static_cast<DWORD>(control), &status));
  }

  OsStatus DeleteService(const std::string& name) override {
    ServiceCall call(SC_MANAGER_CONNECT, name, DELETE);
    if (!call.ok()) return OsStatus::Fail(call.error());
    // Windows marks the service for deletion and removes it once it has stopped and the last
    // handle to it is closed.
    return Result(::DeleteService(call.service()));
  }

  // Tries the rights an install needs by opening and closing handles, changing nothing. A name
  // that is not installed fails with the manager's own error, which the caller must tell apart
  // from a refusal; an empty name tests only the manager.
  OsStatus CheckInstallAccess(const std::string& name) override {
    ServiceCall call(SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE, name, SERVICE_ALL_ACCESS);
    return call.ok() ? OsStatus::Ok() : OsStatus::Fail(call.error());
  }
};

}  // namespace

ServiceManager& SystemServiceManager() {
  static Win32ServiceManager manager;
  return manager;
}

}  // namespace ferrowyn
