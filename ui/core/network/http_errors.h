#pragma once

#include <stdexcept>

namespace ferrowyn::ui {

// The exchange did not finish within its deadline.
class HttpTimeoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The exchange failed without an HTTP answer (connection refused, reset, DNS, TLS, ...).
class HttpTransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The answer's body was larger than the request allowed; reading stopped at the cap.
class HttpBodyTooLargeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace ferrowyn::ui
