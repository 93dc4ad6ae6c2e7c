#include "native/runner/font_warm_up.h"

#include <fontconfig/fontconfig.h>

namespace ferrowyn {

// FcInit parses every configuration file and loads the font caches (some 12 ms); Qt's font
// database then finds the configuration in place.
FontWarmUp::FontWarmUp() : thread_([] { FcInit(); }) {}

FontWarmUp::~FontWarmUp() { Wait(); }

void FontWarmUp::Wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace ferrowyn
