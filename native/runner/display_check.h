#pragma once

#include <optional>
#include <string>

struct xcb_connection_t;

namespace ferrowyn {

// Whether Qt can make its platform for this process. A QGuiApplication that cannot (no display,
// no platform plugin) ends the process on the spot, so a start without a display must find out
// before making one. The platform is the one Qt takes: "-platform" in argv, else
// QT_QPA_PLATFORM, else its default; of a list ("wayland;xcb") one entry that works is enough.
// xcb works when its X display ("-display" in argv, else DISPLAY) accepts a connection;
// offscreen and minimal always work; of any other platform nothing is known here, and Qt is
// trusted. argv may be null (a box that makes its own application without the program's
// arguments).
//
// The connection that answered stays open until Close (or destruction): an X server whose last
// client leaves resets itself, and the application's own connection, made next, would meet the
// reset. Close once the application exists. GUI thread.
class DisplayCheck {
 public:
  DisplayCheck(int argc, char** argv);
  ~DisplayCheck();
  DisplayCheck(const DisplayCheck&) = delete;
  DisplayCheck& operator=(const DisplayCheck&) = delete;

  // Nothing when the platform can be made, else why not (one line, for standard error).
  const std::optional<std::string>& unavailable() const { return why_; }
  void Close();

 private:
  std::optional<std::string> why_;
  xcb_connection_t* connection_ = nullptr;
};

}  // namespace ferrowyn
