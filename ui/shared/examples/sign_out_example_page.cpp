/*
 * Leads the user from the sign-out button through a confirmation to the result. A click starts a
 * coroutine in the page that awaits the dialog and then the controller, which emits changed when
 * its state moves so that the page renders again. Success ends in the callback, failure in a snack
 * bar. Both coroutines watch their own object through a QPointer, since it may be deleted while
 * they are suspended.
 */
#include "ui/shared/examples/sign_out_example_page.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/core/async/operation_cancelled.h"
#include "ui/core/localization/translate.h"
#include "ui/shared/keyboard/busy_control.h"
#include "ui/shared/overlay/alert_dialog.h"
#include "ui/shared/overlay/show_dialog.h"
#include "ui/shared/overlay/snack_bar_host.h"
#include "ui/shared/theme/type_scale.h"

namespace ferrowyn::ui::examples {

SignOutExampleController::SignOutExampleController(SignOut signOut, QString userName,
                                                   QObject* parent)
    : QObject(parent), _signOut(std::move(signOut)) {
  _state.userName = std::move(userName);
}

QCoro::Task<bool> SignOutExampleController::signOut() {
  QPointer<SignOutExampleController> self(this);
  _state.signingOut = true;
  emit changed();
  const bool ended = co_await _signOut();
  // The controller may be gone by now; the result still reaches the caller, but no member may be
  // touched.
  if (!self) co_return ended;
  _state.signingOut = false;
  emit changed();
  co_return ended;
}

// The page keeps a reference, so the controller has to outlive it.
SignOutExamplePage::SignOutExamplePage(SignOutExampleController& controller,
                                       std::function<void()> onSignedOut, QWidget* parent)
    : QWidget(parent),
      _controller(controller),
      _onSignedOut(std::move(onSignedOut)),
      _name(new QLabel(this)),
      _signOut(new QPushButton(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  _name->setTextFormat(Qt::PlainText);  // a name from the server
  _name->setFont(textFont(TextRole::titleLarge));
  styleButton(*_signOut, ButtonVariant::outlined);
  column->addWidget(_name);
  column->addWidget(_signOut, 0, Qt::AlignLeft);
  column->addStretch(1);
  connect(&_controller, &SignOutExampleController::changed, this, &SignOutExamplePage::_render);
  connect(_signOut, &QPushButton::clicked, this, [this] { _confirmAndSignOut(); });
  // No changed signal has come yet, so the first texts are set here.
  _render();
}

void SignOutExamplePage::_render() {
  const SignOutExampleState& state = _controller.state();
  _name->setText(state.userName);
  _signOut->setText(i18n::tr(QStringLiteral("退出登录")));
  _signOut->setAccessibleName(_signOut->text());
  // Busy, not disabled, while it signs out: the keyboard stays on it.
  setBusy(_signOut, state.signingOut);
}

// Fire and forget: it catches everything, and after every co_await it checks that the page
// still exists before touching it.
QCoro::Task<void> SignOutExamplePage::_confirmAndSignOut() {
  QPointer<SignOutExamplePage> self(this);
  try {
    auto* dialog = new AlertDialog(
        i18n::tr(QStringLiteral("确认退出当前账号？")),
        i18n::tr(QStringLiteral("退出后会隐藏用户名和订阅信息，需要重新登录后才能继续使用会员功能。")));
    dialog->addButton(i18n::tr(QStringLiteral("取消")), ButtonVariant::text, false);
    dialog->addButton(i18n::tr(QStringLiteral("确认退出")), ButtonVariant::filled, true);
    const std::optional<bool> confirmed = co_await showDialog<bool>(this, dialog);
    // An empty result, with no choice made, stops here just like the false of the cancel button.
    if (!self || confirmed != true) co_return;

    const bool ended = co_await _controller.signOut();
    if (!self) co_return;
    if (ended) {
      // The callback may be empty. Nothing after it uses the page, so it may delete the page.
      if (_onSignedOut) _onSignedOut();
    } else {
      SnackBarHost::of(this)->showSnackBar(
          SnackBar(i18n::tr(QStringLiteral("退出未完成，请检查网络后重试。"))).standardPlacement());
    }
  } catch (const OperationCancelled&) {
    // The page went away while it waited: nothing of it is left to update.
  } catch (...) {
    // The exception can also arrive after the page was deleted, and then there is nowhere to show
    // the message.
    if (self) {
      SnackBarHost::of(this)->showSnackBar(
          SnackBar(i18n::tr(QStringLiteral("退出未完成，请检查网络后重试。"))));
    }
  }
}

}  // namespace ferrowyn::ui::examples
