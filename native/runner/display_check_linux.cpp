/*
 * Works out the list of platforms Qt would try and walks it until one entry is usable. An xcb
 * entry is tested by really connecting; an entry of another platform ends the walk as usable
 * without a test. Each failed connection leaves its reason in why_ and a later success clears it,
 * so why_ stays set only when no entry worked. The connection that succeeded is held until Close.
 */
#include <strings.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "native/runner/display_check.h"

namespace ferrowyn {
namespace {

// Qt's own platform on this system when nothing names one.
constexpr char kDefaultPlatform[] = "xcb";

std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// The value after option in argv (Qt takes "--option" as "-option" too; the last one counts).
std::optional<std::string> OptionValue(int argc, char** argv, std::string_view option) {
  std::optional<std::string> value;
  if (argv == nullptr) return value;
  // The bound leaves room for a value, so an option that ends argv is ignored.
  for (int i = 1; i + 1 < argc; ++i) {
    std::string_view argument = argv[i] != nullptr ? argv[i] : "";
    if (argument.substr(0, 2) == "--") argument.remove_prefix(1);
    // Steps over the value too, so that it is not read as an option itself.
    if (argument == option) value = argv[++i];
  }
  return value;
}

bool SamePlatform(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

std::vector<std::string> PlatformList(int argc, char** argv) {
  std::string names;
  if (auto named = OptionValue(argc, argv, "-platform")) {
    names = *named;
  } else if (auto variable = Variable("QT_QPA_PLATFORM")) {
    names = *variable;
  } else {
    names = kDefaultPlatform;
    // Qt tries Wayland first in a Wayland session.
    if (Variable("WAYLAND_DISPLAY") || Variable("XDG_SESSION_TYPE") == "wayland") {
      names = "wayland;" + names;
    }
  }
  std::vector<std::string> list;
  size_t start = 0;
  // For "wayland;xcb" start goes 0, 8, 12, and 12 is past the size of 11, which ends the loop.
  while (start <= names.size()) {
    size_t end = names.find(';', start);
    if (end == std::string::npos) end = names.size();
    std::string entry = names.substr(start, end - start);
    // "xcb:option=value" names the platform before the colon.
    entry = entry.substr(0, entry.find(':'));
    if (!entry.empty()) list.push_back(std::move(entry));
    start = end + 1;
  }
  return list;
}

}  // namespace

DisplayCheck::DisplayCheck(int argc, char** argv) {
  const std::vector<std::string> platforms = PlatformList(argc, argv);
  if (platforms.empty()) {
    why_ = "no Qt platform is named";
    return;
  }
  for (const std::string& platform : platforms) {
    if (SamePlatform(platform, "offscreen") || SamePlatform(platform, "minimal")) {
      why_.reset();
      return;
    }
    if (!SamePlatform(platform, "xcb")) {
      why_.reset();
      return;
    }
    std::optional<std::string> display = OptionValue(argc, argv, "-display");
    if (!display) display = Variable("DISPLAY");
    // xcb_connect returns a connection object even on failure, so the error has to be asked for
    // and a failed connection still has to be disconnected.
    xcb_connection_t* connection = xcb_connect(display ? display->c_str() : nullptr, nullptr);
    if (xcb_connection_has_error(connection) == 0) {
      connection_ = connection;
      why_.reset();
      return;
    }
    xcb_disconnect(connection);
    why_ = display ? "cannot open the X display \"" + *display + "\""
                   : "no X display is set (DISPLAY)";
  }
}

DisplayCheck::~DisplayCheck() { Close(); }

void DisplayCheck::Close() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
  // Cleared so that the destructor does not disconnect a second time after an explicit Close.
  connection_ = nullptr;
}

}  // namespace ferrowyn
