#include "native/runner/runner_main.h"

#include <memory>

#include "native/engine/system_proxy.h"
#include "native/runner/recovery_watcher.h"
#include "native/runner/runner_names.h"
#include "native/runner/window_finder.h"

namespace ferrowyn {
namespace {

bool Obtained(MutexWaitResult wait) {
  return wait == MutexWaitResult::kAcquired || wait == MutexWaitResult::kAbandoned;
}

}  // namespace

int RunnerMain(RunnerStart& start) {
  RecoveryPlatform& platform = start.platform;
  const std::vector<std::string> arguments = platform.env.Arguments();
  if (!arguments.empty() && arguments[0] == kWatchParentArgument) {
    return RunWatchParent(arguments, platform);
  }

  auto created = platform.named_objects.CreateNamedMutex(kClientMutexName, true);
  if (!created) return 1;
  const bool created_new = created->created_new;
  std::unique_ptr<NamedMutex> mutex = std::move(created).value().mutex;
  const bool recover_proxy = platform.env.CommandLineTail() == kRecoverProxyArgument;

  if (!created_new && !Obtained(mutex->Wait(kInstanceWaitMs))) {
    // Another instance runs: it alone may touch the proxy settings now.
    if (recover_proxy) return 1;
    if (auto window = FindWindowByTitle(kMainWindowTitle, start.window_folder)) {
      window->RestoreAndRaise();
    }
    return 0;
  }

  if (recover_proxy) {
    const bool ok =
        SystemProxy(platform.user_settings, platform.files, platform.env).RecoverFromJournal().ok;
    mutex->Release();
    return ok ? 0 : 1;
  }

  // The window gets ready while the watcher starts and confirms.
  if (start.prepare_main_window) start.prepare_main_window();
  if (!StartRecoveryWatcher(platform)) {
    if (start.show_message_box) {
      start.show_message_box(kStartFailureText, kMainWindowTitle, MessageBoxIcon::kError);
    }
    mutex->Release();
    return 1;
  }

  const int exit_code = start.run_main_window(arguments);
  // A window that could not be created closes the mutex without releasing it.
  if (exit_code == 0) mutex->Release();
  return exit_code;
}

}  // namespace ferrowyn
