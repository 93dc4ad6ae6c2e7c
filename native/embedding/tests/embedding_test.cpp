/*
 * Checks the embedding from the runner's side, mostly against a real UI library that the tests
 * load through UiViewController. TestProject supplies the entry arguments that script that
 * library, and the tests then look at the engine, view, registry or log file that results. App()
 * comes first in each test because widgets and executable-relative paths need the one
 * QApplication. Frames, replies and incoming calls arrive as queued tasks, so tests run the event
 * loop before they check for them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "native/channel/method_channel.h"
#include "native/embedding/ui_view_controller.h"
#include "native/platform/tests/temp_folder.h"

namespace ferrowyn {
namespace {

using testing::TempFolder;

QApplication& App() {
  // QApplication holds argc by reference and keeps argv, so all three are static to live as long
  // as it does.
  static int argc = 1;
  static char name[] = "embedding_tests";
  static char* argv[] = {name, nullptr};
  // Left alive to the end of the process: widgets of the loaded library may outlive a test.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// A file that does not exist yet reads as an empty string, so callers can poll it before the first
// line is written.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

UiProject TestProject(std::vector<std::string> arguments = {}) {
  UiProject project(FERROWYN_TEST_UI_DATA);
  project.set_entry_arguments(std::move(arguments));
  return project;
}

TEST(UiViewController, LoadsTheApplicationAndSizesItsWidget) {
  App();
  UiViewController controller(640, 480, TestProject());
  ASSERT_NE(controller.engine(), nullptr) << controller.error();
  ASSERT_NE(controller.view(), nullptr);
  ASSERT_NE(controller.view()->native_window(), nullptr);
  EXPECT_EQ(controller.view()->native_window()->size(), QSize(640, 480));
  // The application learns the size before it makes its first frame.
  EXPECT_EQ(controller.view()->native_window()->property("expected_size").toSize(), QSize(640, 480));
  EXPECT_TRUE(controller.error().empty());
}

TEST(UiViewController, AnApplicationThatCannotStartLeavesNeitherEngineNorView) {
  App();
  TempFolder dir;
  std::filesystem::create_directories(dir / "text/data");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // loader opens it.
  std::ofstream(dir / "text/data/app.so") << "not a library";
  std::filesystem::create_directories(dir / "no-entry/data");
  std::filesystem::copy_file(FERROWYN_TEST_NO_ENTRY_LIBRARY, dir / "no-entry/data/app.so");

  struct Case {
    const char* what;
    UiProject project;
  };
  // The first two fail at loading, the third at the symbol lookup and the last after the entry
  // point has run and returned null.
  Case cases[] = {
      {"no app.so", UiProject(dir / "missing/data")},
      {"app.so is not a library", UiProject(dir / "text/data")},
      {"no entry point", UiProject(dir / "no-entry/data")},
      {"entry point returns no widget", TestProject({"--fail-start"})},
  };
  for (const Case& c : cases) {
    UiViewController controller(100, 100, c.project);
    EXPECT_EQ(controller.engine(), nullptr) << c.what;
    EXPECT_EQ(controller.view(), nullptr) << c.what;
    EXPECT_FALSE(controller.error().empty()) << c.what;
  }
}

TEST(UiEngine, NextFrameCallbackRunsOnceAfterAForcedRedrawOfTheHiddenView) {
  App();
  UiViewController controller(320, 200, TestProject());
  ASSERT_NE(controller.engine(), nullptr) << controller.error();
  int frames = 0;
  controller.engine()->SetNextFrameCallback([&] { ++frames; });
  QCoreApplication::processEvents();
  EXPECT_EQ(frames, 0);  // nothing drawn yet

  controller.view()->ForceRedraw();
  // The redraw only queues the render, and the paint then queues the callback, so the count rises
  // on later turns of the loop.
  EXPECT_TRUE(QTest::qWaitFor([&] { return frames == 1; }, 5000));
  controller.view()->ForceRedraw();
  // The second paint finds no callback left; two passes give a wrongly kept one time to run.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(frames, 1);
}

TEST(UiEngine, MethodCallsCrossBetweenTheApplicationAndTheRunner) {
  App();
  TempFolder dir;
  const std::string log = dir / "app.log";
  UiViewController controller(
      320, 200, TestProject({"--invoke=getTunnelState", "--invoke=noSuchMethod", "--log=" + log}));
  ASSERT_NE(controller.engine(), nullptr) << controller.error();
  // Registered before the redraw, because the application's first paint is what sets off its
  // calls.
  MethodChannel channel(&controller.engine()->messenger(), "vpn_client/windows_vpn");
  channel.SetMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    if (call.method_name == "getTunnelState") {
      result->Success(EncodableValue("idle"));
    } else {
      result->NotImplemented();
    }
  });

  controller.view()->ForceRedraw();  // the application calls after its first frame
  // Without --sequential the application logs no line when it calls, so this name first appears
  // with its reply.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return ReadAll(log).find("noSuchMethod") != std::string::npos; }, 5000));
  channel.InvokeMethod("trayConnect");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return ReadAll(log).find("call trayConnect") != std::string::npos; }, 5000));
  // Comparing the whole log also fixes the order: both replies in the order called, then the
  // incoming call.
  EXPECT_EQ(ReadAll(log),
            "reply getTunnelState success idle\n"
            "reply noSuchMethod not_implemented\n"
            "call trayConnect\n");
}

TEST(UiEngine, PluginsRegisterOnceOnTheRunnersMessenger) {
  App();
  UiViewController controller(100, 100, TestProject());
  ASSERT_NE(controller.engine(), nullptr) << controller.error();
  UiPluginRegistry& plugins = controller.engine()->plugin_registry();
  BinaryMessenger* seen = nullptr;
  EXPECT_TRUE(plugins.AddPlugin("secure_storage", [&](BinaryMessenger& m) { seen = &m; }));
  // The registrar has already run inside AddPlugin, so no turn of the event loop is needed.
  EXPECT_EQ(seen, &controller.engine()->messenger());
  int runs = 0;
  EXPECT_FALSE(plugins.AddPlugin("secure_storage", [&](BinaryMessenger&) { ++runs; }));
  EXPECT_EQ(runs, 0);
  // An empty registrar still claims its name.
  EXPECT_TRUE(plugins.AddPlugin("url_launcher", nullptr));
  EXPECT_EQ(plugins.plugin_names(), (std::vector<std::string>{"secure_storage", "url_launcher"}));
}

TEST(UiEngine, FontReloadReachesTheApplicationsWidgets) {
  App();
  UiViewController controller(100, 100, TestProject());
  ASSERT_NE(controller.engine(), nullptr) << controller.error();
  class Counter : public QObject {
   public:
    int changes = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::ApplicationFontChange) ++changes;
      return false;
    }
  } counter;
  controller.view()->native_window()->installEventFilter(&counter);
  controller.engine()->ReloadSystemFonts();
  // The events are sent, not posted, so the count is final on return; the filter sits on the root
  // alone and does not see its children's events.
  EXPECT_EQ(counter.changes, 1);
  controller.view()->native_window()->removeEventFilter(&counter);
}

TEST(UiView, WindowMessageHookSeesMessagesAndMayAnswer) {
  App();
  UiView view(new QWidget);
  EXPECT_EQ(view.HandleTopLevelWindowMessage(WindowMessage::Of(WindowMessageType::kFontChange)),
            std::nullopt);
  view.SetWindowMessageHook([](const WindowMessage& m) -> std::optional<WindowMessageResult> {
    if (m.type == WindowMessageType::kThemeChange) return 7;
    return std::nullopt;
  });
  EXPECT_EQ(view.HandleTopLevelWindowMessage(WindowMessage::Of(WindowMessageType::kThemeChange)),
            7);
  EXPECT_EQ(view.HandleTopLevelWindowMessage(WindowMessage::Timer(20)), std::nullopt);
}

TEST(UiProject, DataFolderHoldsAppLibraryAndAssets) {
  App();
  // Only strings are built here, so the folder need not exist.
  UiProject absolute("/opt/ferrowyn/data");
  EXPECT_EQ(absolute.AppLibraryPath(), "/opt/ferrowyn/data/app.so");
  EXPECT_EQ(absolute.AssetsFolder(), "/opt/ferrowyn/data/assets");
  UiProject relative("data");
  EXPECT_EQ(relative.AppLibraryPath(),
            QCoreApplication::applicationDirPath().toStdString() + "/data/app.so");
}

}  // namespace
}  // namespace ferrowyn
