#pragma once

#include <optional>
#include <string>

namespace ferrowyn {

// A top-level window of another program of this user's session, found by its title.
class RemoteWindow {
 public:
  explicit RemoteWindow(std::string address) : address_(std::move(address)) {}
  // Shows it un-minimised and brings it to the foreground. False when it did not answer.
  bool RestoreAndRaise() const;
  // Asks its program to quit (the "Ferrowyn.Exit" message), posted: true once it is handed
  // to the window, which acts on it when its thread gets to it. False when it could not be.
  bool RequestExit() const;

 private:
  std::string address_;
};

// The window with exactly this title, if one exists (folder: the session folder to look in;
// empty for the default one). Waits at most about a second for an answer.
std::optional<RemoteWindow> FindWindowByTitle(const std::string& title,
                                              const std::string& folder = std::string());

}  // namespace ferrowyn
