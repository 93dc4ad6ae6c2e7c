#include "native/runner/main_window_loop.h"

namespace ferrowyn {

int RunMainWindowLoop(int, char**, const std::vector<std::string>&) { return 1; }

}  // namespace ferrowyn
