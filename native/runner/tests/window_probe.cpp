// Looks for a window by title from another process, as a second start of the runner does.
//   window_probe FOLDER TITLE [restore|exit]
// Exit code: 0 found (and the command answered), 1 not found, 2 the command was not answered.
#include <string>

#include "native/runner/window_finder.h"

int main(int argc, char** argv) {
  if (argc < 3) return 64;
  auto window = ferrowyn::FindWindowByTitle(argv[2], argv[1]);
  if (!window) return 1;
  const std::string command = argc > 3 ? argv[3] : "";
  if (command == "restore") return window->RestoreAndRaise() ? 0 : 2;
  if (command == "exit") return window->RequestExit() ? 0 : 2;
  return 0;
}
