#pragma once

#include <optional>
#include <string>

namespace ferrowyn {

// Whether Qt can make its platform for this process. A QGuiApplication that cannot (no display,
// no platform plugin) ends the process on the spot, so a start without a display must find out
// before making one. The platform is the one Qt takes: "-platform" in argv, else
// QT_QPA_PLATFORM, else its default; of a list ("wayland;xcb") one entry that works is enough.
// xcb works when its X display ("-display" in argv, else DISPLAY) accepts a connection;
// offscreen and minimal always work; of any other platform nothing is known here, and Qt is
// trusted. Nothing when the platform can be made, else why not (one line, for standard error).
// argv may be null (a box that makes its own application without the program's arguments).
std::optional<std::string> DisplayUnavailable(int argc, char** argv);

}  // namespace ferrowyn
