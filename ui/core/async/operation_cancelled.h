#pragma once

#include <stdexcept>

namespace ferrowyn::ui {

// The owner of an asynchronous operation went away before the operation finished. Awaiters see
// it instead of a result; it is never an AppException, so no error ladder turns it into a
// message, and code that catches everything must let it pass or drop it without touching the
// owner.
class OperationCancelled : public std::runtime_error {
 public:
  OperationCancelled() : std::runtime_error("the owner of the operation went away") {}
};

}  // namespace ferrowyn::ui
