/*
 * Formats a time point as UTC text by splitting it into whole seconds for gmtime_r and a remainder
 * of 0 to 999 milliseconds.
 */
#include "tools/provider-devserver/src/store/clock_text.h"

#include <cstdio>
#include <ctime>

namespace ferrowyn::devserver {

std::string IsoUtc(TimePoint when) {
  using namespace std::chrono;
  auto millis = duration_cast<milliseconds>(when.time_since_epoch()).count();
  // Rounds down for times before 1970 too: -1 ms gives second -1 and 999 ms, where plain division
  // would give second 0 and -1 ms.
  auto seconds_part = static_cast<std::time_t>(millis >= 0 ? millis / 1000 : (millis - 999) / 1000);
  int ms = static_cast<int>(millis - static_cast<long long>(seconds_part) * 1000);
  std::tm tm{};
  // gmtime_r fills the caller's own struct, so calls on different threads do not share a buffer.
  gmtime_r(&seconds_part, &tm);
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  return buffer;
}

}  // namespace ferrowyn::devserver
