#pragma once

#include <thread>

namespace ferrowyn {

// Reads the system's font configuration on a thread of its own while the application object is
// being made; otherwise the main thread reads it at the first text it measures, as part of the
// start. Wait() before the first font is used: a main thread that came to it first would read
// it a second time. Waits on destruction too.
class FontWarmUp {
 public:
  FontWarmUp();
  ~FontWarmUp();
  FontWarmUp(const FontWarmUp&) = delete;
  FontWarmUp& operator=(const FontWarmUp&) = delete;

  void Wait();

 private:
  std::thread thread_;
};

}  // namespace ferrowyn
