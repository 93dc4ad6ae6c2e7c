#pragma once

#include <stdexcept>

namespace ferrowyn::ui {

// The secure store could not be read or written.
class SecureStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace ferrowyn::ui
