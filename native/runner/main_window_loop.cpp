#include "native/runner/main_window_loop.h"

#include <QApplication>
#include <cstdio>

#include "native/engine/vpn_runtime.h"
#include "native/platform/service_manager.h"
#include "native/runner/display_check.h"
#include "native/runner/font_warm_up.h"
#include "native/runner/large_blocks.h"
#include "native/runner/main_window.h"
#include "native/runner/qt_desktop_shell.h"
#include "native/runner/runner_names.h"
#include "native/runner/session_bus.h"
#include "native/runner/suspend_source.h"

namespace ferrowyn {

int RunMainWindowLoop(int& argc, char** argv, const std::vector<std::string>& arguments,
                      const VpnRuntimeSettings& engine_settings) {
  MarkAbsentSessionBus();
  GiveLargeBlocksBackWhenFreed();
  FontWarmUp fonts;
  // Without a display QApplication would end the process at once; this is a failed start.
  DisplayCheck display(argc, argv);
  if (display.unavailable()) {
    std::fprintf(stderr, "%s: %s\n", kMainWindowTitle, display.unavailable()->c_str());
    return 1;
  }
  QApplication app(argc, argv);
  display.Close();
  // Hidden to the tray the program goes on; only the main window's destruction ends it.
  app.setQuitOnLastWindowClosed(false);
  // Where the system offers no sleep notices (no system bus, as in CI) the program runs on
  // without them.
  std::unique_ptr<SuspendSource> suspend_source = CreateSystemSuspendSource();
  QtDesktopShellOptions shell_options;
  shell_options.suspend_source = suspend_source.get();
  QtDesktopShell shell(std::move(shell_options));
  // The UI application measures text as soon as it is made.
  fonts.Wait();

  UiProject project("data");
  project.set_entry_arguments(arguments);
  MainWindow window(shell, SystemUserSettingsStore(), project, [&engine_settings] {
    return std::make_unique<VpnRuntime>(EngineRole::kRunner, VpnRuntimePlatform{SystemServiceManager()},
                                        engine_settings);
  });
  if (!window.Create(kMainWindowTitle, 10, 10, 1280, 720)) return 1;
  window.SetQuitOnClose(true);
  QApplication::exec();
  return 0;
}

}  // namespace ferrowyn
