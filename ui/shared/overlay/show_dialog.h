#pragma once

#include <QCoro/QCoroTask>
#include <any>
#include <optional>

#include "ui/shared/overlay/overlay_dialog.h"
#include "ui/shared/overlay/overlay_layer.h"

namespace ferrowyn::ui {

// Shows a modal dialog over the context's window and awaits its answer: the value a button
// finished it with, or no answer (Esc, a click outside, an answer of another type). If the
// context is destroyed first (the page went away) the dialog closes and the await throws
// OperationCancelled, so the code after it never runs for a destroyed page.
//
//   auto* dialog = new AlertDialog(i18n::tr("确认退出当前账号？"), i18n::tr("退出后会…"));
//   dialog->addButton(i18n::tr("取消"), ButtonVariant::text, false);
//   dialog->addButton(i18n::tr("确认退出"), ButtonVariant::filled, true);
//   QPointer<AccountPage> self(this);
//   const std::optional<bool> confirmed = co_await showDialog<bool>(this, dialog);
//   if (!self || confirmed != true) co_return;
template <typename T>
QCoro::Task<std::optional<T>> showDialog(QWidget* context, OverlayDialog* dialog) {
  Completer<std::any> answer = OverlayLayer::of(context)->open(dialog, context);
  const std::any value = co_await answer.wait();
  if (const T* typed = std::any_cast<T>(&value)) co_return *typed;
  co_return std::nullopt;
}

}  // namespace ferrowyn::ui
