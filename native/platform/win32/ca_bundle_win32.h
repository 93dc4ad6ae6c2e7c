#pragma once

#include <windows.h>
// wincrypt.h needs the types of windows.h first.
#include <wincrypt.h>

#include <string>
#include <utility>

namespace ferrowyn {

// Owns a certificate store handle and closes it once.
class ScopedCertStore {
 public:
  ScopedCertStore() = default;
  explicit ScopedCertStore(HCERTSTORE store) : store_(store) {}
  ScopedCertStore(ScopedCertStore&& other) noexcept
      : store_(std::exchange(other.store_, nullptr)) {}
  ScopedCertStore& operator=(ScopedCertStore&& other) noexcept {
    if (this != &other) {
      Reset();
      store_ = std::exchange(other.store_, nullptr);
    }
    return *this;
  }
  ScopedCertStore(const ScopedCertStore&) = delete;
  ScopedCertStore& operator=(const ScopedCertStore&) = delete;
  ~ScopedCertStore() { Reset(); }

  HCERTSTORE get() const { return store_; }
  explicit operator bool() const { return store_ != nullptr; }

 private:
  void Reset() {
    if (store_ != nullptr) CertCloseStore(store_, 0);
    store_ = nullptr;
  }

  HCERTSTORE store_ = nullptr;
};

// The certificates of a PEM bundle (UTF-8 path) in a memory store. None when the file cannot be
// read, holds no certificate, or holds a certificate block that does not decode.
ScopedCertStore LoadPemCertificates(const std::string& path);

// Whether a TLS server's certificate, with the intermediates it sent, chains up to one of roots
// (byte for byte; the system's own roots count for nothing) with no fault on the way, is fit for
// server authentication and names host.
bool ServerCertificateTrusted(PCCERT_CONTEXT certificate, HCERTSTORE roots,
                              const std::wstring& host);

}  // namespace ferrowyn
