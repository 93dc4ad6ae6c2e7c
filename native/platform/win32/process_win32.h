#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "native/platform/process.h"
#include "native/platform/win32/scoped_handle_win32.h"

namespace ferrowyn {

// A process handle; for a child started suspended also its first thread, resumed by Resume.
class Win32Process final : public Process {
 public:
  Win32Process(ScopedHandle process, uint32_t id, ScopedHandle suspended_thread);
  // A child that never ran is ended with its handle, so it cannot run outside the caller's
  // control once nobody holds it.
  ~Win32Process() override;

  uint32_t Id() const override { return id_; }
  OsResult<std::unique_ptr<Process>> Duplicate() override;
  OsResult<std::unique_ptr<Process>> DuplicateToWait() override;
  OsStatus Wait(uint32_t timeout_ms) override;
  OsResult<size_t> WaitAnyOrEnd(const std::vector<Waitable*>& objects,
                                uint32_t timeout_ms) override;
  OsResult<uint32_t> ExitCode() override;
  OsStatus Terminate(uint32_t exit_code) override;
  OsStatus Resume() override;
  OsResult<uint64_t> CreationTime() override;
  OsResult<std::string> ImagePath() override;

  HANDLE handle() const { return process_.get(); }

 private:
  ScopedHandle process_;
  uint32_t id_;
  ScopedHandle suspended_thread_;
};

}  // namespace ferrowyn
