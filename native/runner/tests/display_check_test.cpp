// A start without a display: the platform Qt would take is tried first, so that a failed start
// ends with a line on standard error instead of Qt ending the process.
#include "native/runner/display_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "native/runner/message_box.h"
#include "native/runner/runner_main.h"
#include "native/runner/runner_names.h"

namespace ferrowyn {
namespace {

// An X display number no server listens on.
constexpr char kDeadDisplay[] = ":65000";

// Sets (or, with nothing, removes) the variables that choose the platform, and puts them back.
class PlatformVariables {
 public:
  PlatformVariables() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  ~PlatformVariables() {
    for (size_t i = 0; i < std::size(kNames); ++i) {
      if (saved_[i]) {
        setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }
  static void Set(const char* name, const char* value) { setenv(name, value, 1); }

 private:
  static constexpr const char* kNames[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY",
                                           "XDG_SESSION_TYPE"};
  std::vector<std::optional<std::string>> saved_;
};

TEST(DisplayCheck, ThePlatformQtWouldTakeDecides) {
  struct Case {
    const char* qpa_platform;  // nullptr: unset
    const char* display;
    std::vector<std::string> arguments;
    bool available;
  };
  const std::vector<Case> cases = {
      {"offscreen", nullptr, {}, true},
      {"minimal", nullptr, {}, true},
      {"xcb", nullptr, {}, false},
      {"xcb", kDeadDisplay, {}, false},
      {"XCB:fontengine=freetype", nullptr, {}, false},
      {nullptr, nullptr, {}, false},  // Qt's default is xcb
      {"xcb;offscreen", nullptr, {}, true},
      {"xcb", nullptr, {"-platform", "offscreen"}, true},
      {"xcb", nullptr, {"--platform", "offscreen"}, true},
      {"offscreen", nullptr, {"-platform", "xcb"}, false},
      {"xcb", nullptr, {"-display", kDeadDisplay}, false},
      // Of another platform nothing is known: Qt decides.
      {"eglfs", nullptr, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.qpa_platform ? c.qpa_platform : "(unset)") + " DISPLAY=" +
                 (c.display ? c.display : "(unset)") + " " +
                 ::testing::PrintToString(c.arguments));
    PlatformVariables variables;
    if (c.qpa_platform) PlatformVariables::Set("QT_QPA_PLATFORM", c.qpa_platform);
    if (c.display) PlatformVariables::Set("DISPLAY", c.display);
    std::vector<std::string> storage = {"oarlight"};
    storage.insert(storage.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : storage) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::optional<std::string> why =
        DisplayCheck(static_cast<int>(storage.size()), argv.data()).unavailable();
    EXPECT_EQ(!why.has_value(), c.available) << why.value_or("");
    if (why) {
      EXPECT_FALSE(why->empty());
    }
  }
}

TEST(DisplayCheck, AWaylandSessionIsLeftToQt) {
  PlatformVariables variables;
  PlatformVariables::Set("XDG_SESSION_TYPE", "wayland");
  EXPECT_FALSE(DisplayCheck(0, nullptr).unavailable());
}

// The failure box of a start without a display: its text on standard error, and the start goes
// on to end with its exit code.
TEST(DisplayCheckDeathTest, TheFailureBoxWithoutADisplayGoesToStandardError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a child without any QApplication
  EXPECT_EXIT(
      {
        PlatformVariables variables;
        PlatformVariables::Set("QT_QPA_PLATFORM", "xcb");
        ShowMessageBox(kStartFailureText, kMainWindowTitle, MessageBoxIcon::kError);
        std::exit(1);
      },
      ::testing::ExitedWithCode(1),
      "Ferrowyn VPN: Unable to start network recovery\\. Please restart Ferrowyn\\.");
}

}  // namespace
}  // namespace ferrowyn
