#pragma once

#include <stdexcept>

namespace ferrowyn::ui {

// The application reached a state it cannot go on from; the message says which. Pages show it
// with the code "state_error" and the text "Bad state: " followed by the message.
class StateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace ferrowyn::ui
