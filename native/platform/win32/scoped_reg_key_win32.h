/*
 * Holds a registry key that an open call writes through out(), passes it on by move and closes it
 * in the destructor.
 */
#pragma once

#include <windows.h>

#include <utility>

namespace ferrowyn {

// Owns an open registry key and closes it once.
class ScopedRegKey {
 public:
  ScopedRegKey() = default;
  ScopedRegKey(ScopedRegKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
  ScopedRegKey(const ScopedRegKey&) = delete;
  ScopedRegKey& operator=(const ScopedRegKey&) = delete;
  ~ScopedRegKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  HKEY get() const { return key_; }
  // Meant for an empty object: writing over a held key would lose it without closing it.
  HKEY* out() { return &key_; }
  explicit operator bool() const { return key_ != nullptr; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace ferrowyn
