#pragma once

#include <stdexcept>

namespace ferrowyn::ui {

// A value read from JSON did not have the required form.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace ferrowyn::ui
