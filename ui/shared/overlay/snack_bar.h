#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace ferrowyn::ui {

inline constexpr std::chrono::milliseconds kDefaultSnackBarDuration{4000};

enum class SnackBarBehavior {
  floating,  // a card above the bottom edge, apart from the window's sides
  fixed,     // the standard placement: a full-width bar on the bottom edge
};

enum class SnackBarClosedReason { action, dismiss, hide, timeout, remove };

// One message for the window's SnackBarHost. The message arrives translated and is shown as
// plain text.
//   SnackBar(i18n::tr("已复制"))                          floating, 4 s
//   SnackBar(text).standardPlacement()                   full width on the bottom edge
//   SnackBar(text).persistent().withAction(label, copy)   stays until closed, with an action
struct SnackBar {
  explicit SnackBar(QString text) : message(std::move(text)) {}

  SnackBar& standardPlacement() {
    behavior = SnackBarBehavior::fixed;
    return *this;
  }
  SnackBar& withDuration(std::chrono::milliseconds shownFor) {
    duration = shownFor;
    return *this;
  }
  SnackBar& persistent() {
    duration = std::nullopt;
    return *this;
  }
  SnackBar& withAction(QString label, std::function<void()> run) {
    actionLabel = std::move(label);
    onAction = std::move(run);
    return *this;
  }

  QString message;
  SnackBarBehavior behavior = SnackBarBehavior::floating;
  // How long it shows; none: it stays until the user closes it (it then shows a close button)
  // or code hides it.
  std::optional<std::chrono::milliseconds> duration = kDefaultSnackBarDuration;
  // An optional action button; choosing it closes the snack bar and runs onAction.
  QString actionLabel;
  std::function<void()> onAction;
};

}  // namespace ferrowyn::ui
