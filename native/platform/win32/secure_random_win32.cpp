#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <algorithm>

#include "native/platform/secure_random.h"

namespace ferrowyn {
namespace {

class Win32SecureRandom final : public SecureRandom {
 public:
  OsStatus Fill(std::span<uint8_t> out) override {
    while (!out.empty()) {
      const ULONG piece = static_cast<ULONG>(std::min<size_t>(out.size(), 1u << 30));
      const NTSTATUS status =
          BCryptGenRandom(nullptr, out.data(), piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
      // A failed draw has no Win32 number of its own: the caller only needs to know it failed.
      if (!BCRYPT_SUCCESS(status)) return OsStatus::Fail(win::kGenFailure);
      out = out.subspan(piece);
    }
    return OsStatus::Ok();
  }
};

}  // namespace

SecureRandom& SystemSecureRandom() {
  static Win32SecureRandom random;
  return random;
}

}  // namespace ferrowyn
