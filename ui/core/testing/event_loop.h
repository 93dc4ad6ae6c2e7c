#pragma once

#include <QCoro/QCoroTask>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

namespace ferrowyn::ui::testing {

// Processes events until the condition holds; false if it still does not after the safety limit.
bool pumpUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds safetyLimit = std::chrono::seconds(60));

// Processes the events that are already due, a few rounds, without waiting for new ones.
void drainEvents();

namespace detail {
template <typename T>
using Outcome =
    std::variant<std::monostate, std::conditional_t<std::is_void_v<T>, std::monostate, T>,
                 std::exception_ptr>;

template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome,
                          std::shared_ptr<bool> done) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      outcome->template emplace<1>();
    } else {
      outcome->template emplace<1>(co_await std::move(task));
    }
  } catch (...) {
    outcome->template emplace<2>(std::current_exception());
  }
  *done = true;
}
}  // namespace detail

// Runs the event loop until the task has finished and gives its value (or rethrows its error).
template <typename T>
T runTask(QCoro::Task<T> task) {
  auto outcome = std::make_shared<detail::Outcome<T>>();
  auto done = std::make_shared<bool>(false);
  auto runner = detail::capture<T>(std::move(task), outcome, done);
  if (!pumpUntil([&] { return *done; }))
    throw std::runtime_error("the task did not finish in time");
  if (outcome->index() == 2) std::rethrow_exception(std::get<2>(*outcome));
  if constexpr (!std::is_void_v<T>) return std::move(std::get<1>(*outcome));
}

}  // namespace ferrowyn::ui::testing
