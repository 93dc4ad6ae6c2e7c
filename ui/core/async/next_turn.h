#pragma once

#include <coroutine>

namespace ferrowyn::ui {

// Awaitable that resumes the coroutine on a later turn of the event loop, never inside the
// current call.
struct NextTurn {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) const;
  void await_resume() const noexcept {}
};

// Runs a resumption on a later turn of the event loop.
void resumeOnNextTurn(std::coroutine_handle<> handle);

}  // namespace ferrowyn::ui
