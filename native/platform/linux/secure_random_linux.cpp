/*
 * Fills a caller's buffer with random bytes from the kernel through getrandom, and succeeds only
 * if the whole buffer was filled.
 */
#include <sys/random.h>

#include <cerrno>

#include "native/platform/secure_random.h"

namespace ferrowyn {
namespace {

class GetRandomSecureRandom : public SecureRandom {
 public:
  OsStatus Fill(std::span<uint8_t> out) override {
    if (out.empty()) return OsStatus::Ok();
    ssize_t got;
    do {
      // With flags 0 the call blocks until the kernel's random pool is initialised, and a signal
      // during that wait gives EINTR.
      got = getrandom(out.data(), out.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return OsStatus::Fail(win::WinErrorFromErrno(errno));
    // A partly filled buffer is never handed out as random.
    if (static_cast<size_t>(got) != out.size()) return OsStatus::Fail(win::kGenFailure);
    return OsStatus::Ok();
  }
};

}  // namespace

SecureRandom& SystemSecureRandom() {
  static GetRandomSecureRandom random;
  return random;
}

}  // namespace ferrowyn
