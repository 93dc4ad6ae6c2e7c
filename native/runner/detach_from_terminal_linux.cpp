#include <unistd.h>

#include "native/runner/detach_from_terminal.h"

namespace ferrowyn {

void DetachFromTerminal() {
  setsid();  // fails only for a group leader, which a started watcher never is
}

}  // namespace ferrowyn
