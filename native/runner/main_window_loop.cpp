#include "native/runner/main_window_loop.h"

#include <QApplication>

#include "native/engine/vpn_runtime.h"
#include "native/platform/service_manager.h"
#include "native/runner/main_window.h"
#include "native/runner/qt_desktop_shell.h"
#include "native/runner/runner_engine_settings.h"
#include "native/runner/runner_names.h"

namespace ferrowyn {

int RunMainWindowLoop(int& argc, char** argv, const std::vector<std::string>& arguments) {
  QApplication app(argc, argv);
  // Hidden to the tray the program goes on; only the main window's destruction ends it.
  app.setQuitOnLastWindowClosed(false);
  QtDesktopShell shell;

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
