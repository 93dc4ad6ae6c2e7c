#include "native/runner/main_window_loop.h"

#include <QApplication>

#include "native/engine/vpn_runtime.h"
#include "native/platform/service_manager.h"
#include "native/runner/logind_suspend_source.h"
#include "native/runner/main_window.h"
#include "native/runner/qt_desktop_shell.h"
#include "native/runner/runner_engine_settings.h"
#include "native/runner/runner_names.h"

namespace ferrowyn {

int RunMainWindowLoop(int& argc, char** argv, const std::vector<std::string>& arguments) {
  QApplication app(argc, argv);
  // Hidden to the tray the program goes on; only the main window's destruction ends it.
  app.setQuitOnLastWindowClosed(false);
  // Without logind (no system bus, as in CI) the source stays silent and the program runs on.
  LogindSuspendSource suspend_source;
  QtDesktopShellOptions shell_options;
  shell_options.suspend_source = &suspend_source;
  QtDesktopShell shell(std::move(shell_options));

  UiProject project("data");
  project.set_entry_arguments(arguments);
  MainWindow window(shell, SystemUserSettingsStore(), project, [] {
    return std::make_unique<VpnRuntime>(false, VpnRuntimePlatform{SystemServiceManager()},
                                        RunnerEngineSettings());
  });
  if (!window.Create(kMainWindowTitle, 10, 10, 1280, 720)) return 1;
  window.SetQuitOnClose(true);
  QApplication::exec();
  return 0;
}

}  // namespace ferrowyn
