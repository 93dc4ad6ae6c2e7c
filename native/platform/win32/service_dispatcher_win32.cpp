/*
 * Connects this process to the service control manager and runs its one service.
 * RunServiceDispatcher stores the name and the service main in the shared host, then blocks while
 * Windows calls RunServiceMain on another thread. The service main must register its control
 * handler before it reports a status, because reports need the handle that registration returns.
 * Controls arrive through HandleControl on the dispatcher's thread, so a mutex guards the handler
 * and the status handle.
 */
#include <windows.h>

#include <mutex>
#include <string>

#include "native/platform/service_host.h"
#include "native/platform/win32/wide_string_win32.h"

namespace ferrowyn {
namespace {

// The service side of the manager for the one service of this process. The dispatcher's
// callbacks are plain functions, so the state they reach is this process-wide object.
class Win32ServiceHost final : public ServiceHost {
 public:
  // Keeps only a pointer to `service_main`, which must outlive the dispatcher; the blocking call
  // in RunServiceDispatcher sees to that.
  void Prepare(const std::string& name, const ServiceMain& service_main) {
    name_ = Widen(name);
    service_main_ = &service_main;
  }

  OsStatus RegisterControlHandler(ServiceControlHandler handler) override {
    {
      // Stored before registration, since a control may arrive as soon as Windows knows the
      // callback. The lock is let go first because HandleControl takes it too.
      std::lock_guard lock(mutex_);
      handler_ = std::move(handler);
    }
    SERVICE_STATUS_HANDLE status = RegisterServiceCtrlHandlerExW(name_.c_str(), &HandleControl, this);
    if (status == nullptr) return OsStatus::Fail(GetLastError());
    std::lock_guard lock(mutex_);
    status_handle_ = status;
    return OsStatus::Ok();
  }

  OsStatus ReportStatus(const ServiceStatusReport& report) override {
    std::lock_guard lock(mutex_);
    if (status_handle_ == nullptr) return OsStatus::Fail(win::kInvalidHandle);
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = static_cast<DWORD>(report.state);
    status.dwControlsAccepted = report.controls_accepted;
    status.dwWin32ExitCode = report.win32_exit_code;
    status.dwServiceSpecificExitCode = report.service_exit_code;
    status.dwCheckPoint = report.check_point;
    status.dwWaitHint = report.wait_hint_ms;
    return SetServiceStatus(status_handle_, &status) ? OsStatus::Ok()
                                                     : OsStatus::Fail(GetLastError());
  }

  static void WINAPI RunServiceMain(DWORD, LPWSTR*) {
    Win32ServiceHost& host = Instance();
    (*host.service_main_)(host);
  }

  static Win32ServiceHost& Instance() {
    static Win32ServiceHost host;
    return host;
  }

  std::wstring& name() { return name_; }

 private:
  static DWORD WINAPI HandleControl(DWORD control, DWORD event_type, LPVOID, LPVOID context) {
    auto* host = static_cast<Win32ServiceHost*>(context);
    ServiceControlHandler handler;
    {
      std::lock_guard lock(host->mutex_);
      // Copied so that it runs without the lock: a handler usually calls ReportStatus, which takes
      // the same non-recursive mutex and would otherwise deadlock.
      handler = host->handler_;
    }
    return handler ? handler(control, event_type) : static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED);
  }

  std::mutex mutex_;
  std::wstring name_;
  const ServiceMain* service_main_ = nullptr;
  ServiceControlHandler handler_;
  SERVICE_STATUS_HANDLE status_handle_ = nullptr;
};

}  // namespace

// The manager tells whether it started this process as the service: from a console the
// dispatcher fails with ERROR_FAILED_SERVICE_CONTROLLER_CONNECT, so no marker is needed here.
uint32_t RunServiceDispatcher(const std::string& name, const ServiceMain& service_main,
                              ProcessEnv&) {
  Win32ServiceHost& host = Win32ServiceHost::Instance();
  host.Prepare(name, service_main);
  SERVICE_TABLE_ENTRYW table[] = {{host.name().data(), &Win32ServiceHost::RunServiceMain},
                                  {nullptr, nullptr}};
  // Returns only after the service has stopped, or at once when the connection to the manager
  // fails. The null entry marks the end of the table.
  if (!StartServiceCtrlDispatcherW(table)) return GetLastError();
  return win::kSuccess;
}

}  // namespace ferrowyn
