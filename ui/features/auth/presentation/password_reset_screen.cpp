/*
 * Runs both steps of a password reset on one page, with one coroutine, _submit(), serving the send
 * button and the reset button. Its outcome goes into _busy and _message, and _sync() turns these
 * two into what the widgets show, so a change to either must be followed by _sync(). Requests go
 * to the repository the page owns, and the page may be destroyed while one is awaited. For that
 * reason _submit() checks a QPointer to the page before it touches any member again.
 */
#include "ui/features/auth/presentation/password_reset_screen.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/core/async/operation_cancelled.h"
#include "ui/core/errors/app_exception.h"
#include "ui/core/localization/app_language.h"
#include "ui/core/localization/translate.h"
#include "ui/features/auth/data/password_reset_repository.h"
#include "ui/features/auth/presentation/auth_form_rules.h"
#include "ui/features/auth/presentation/auth_page_parts.h"
#include "ui/shared/accessibility/announce.h"
#include "ui/shared/localization/toolkit_texts.h"
#include "ui/shared/overlay/snack_bar.h"
#include "ui/shared/overlay/snack_bar_host.h"
#include "ui/shared/shell/app_scaffold.h"
#include "ui/shared/shell/ink_top_bar.h"
#include "ui/shared/theme/icons.h"
#include "ui/shared/widgets/form_fields.h"
#include "ui/shared/widgets/paper_card.h"
#include "ui/shared/widgets/see_through_scroll_area.h"
#include "ui/shared/widgets/text_field.h"

namespace ferrowyn::ui {

namespace parts = auth_page_parts;

PasswordResetScreen::PasswordResetScreen(std::unique_ptr<PasswordResetRepository> repository,
                                         std::function<void()> onDone,
                                         std::function<void()> onBack, AppLanguage& language,
                                         QWidget* parent)
    : QWidget(parent),
      _repository(std::move(repository)),
      _onDone(std::move(onDone)),
      _language(language) {
  auto* content = new QWidget();
  auto* centre = new QHBoxLayout(content);
  // The form stands on a paper card, like the sign-in form.
  auto* bounded = new PaperCard(content);
  // The margins count towards the width: 468 in all, less 24 on each side, leaves 420 for the
  // fields.
  bounded->setMaximumWidth(420 + 2 * 24);
  QVBoxLayout* column = bounded->column();
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(14);
  centre->addStretch(1);
  // With stretches of 1, 100 and 1 the card takes nearly the whole width of a narrow window. Once
  // it reaches its maximum width, the side stretches share the rest and keep it centred.
  centre->addWidget(bounded, 100, Qt::AlignTop);
  centre->addStretch(1);

  _email = form_fields::email(bounded);
  column->addWidget(_email);
  _sendCode = parts::button(ButtonVariant::outlined, bounded);
  _sendCode->setMinimumHeight(40);
  column->addWidget(_sendCode);
  _code = new TextField(bounded);
  _code->setLeadingIcon(icons::vpnKey);
  // Keeps an on-screen keyboard from capitalising the code or replacing it with a predicted word.
  _code->edit()->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
  column->addWidget(_code);
  _password = form_fields::password(bounded);
  column->addWidget(_password);
  _confirmation = form_fields::password(bounded);
  column->addWidget(_confirmation);
  _messageLine = parts::line(bounded);
  _messageLine->hide();
  column->addWidget(_messageLine);
  _reset = parts::button(ButtonVariant::filled, bounded);
  _reset->setFixedHeight(48);
  column->addWidget(_reset);

  connect(_sendCode, &QPushButton::clicked, this, [this] { _submit(true); });
  connect(_reset, &QPushButton::clicked, this, [this] { _submit(false); });
  // Return in the last field does the same as the reset button; _submit() itself turns away a
  // second call while one is running.
  connect(_confirmation->edit(), &QLineEdit::returnPressed, this, [this] { _submit(false); });

  QScrollArea* scroll = seeThroughScrollArea(content);
  _scroll = scroll;
  QToolButton* back = inkBackButton();
  // onBack is captured by value since, unlike onDone, it has no member to live in.
  connect(back, &QToolButton::clicked, this, [onBack] {
    if (onBack) onBack();
  });
  _scaffold = new AppScaffold(scroll, QString(), back, this);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->addWidget(_scaffold);

  // Connected and called last, because _retranslate() and the _sync() inside it use nearly every
  // widget built above.
  connect(&_language, &AppLanguage::changed, this, &PasswordResetScreen::_retranslate);
  _retranslate();
}

// Defined here, where PasswordResetRepository is a complete type, as the unique_ptr needs it for
// deletion. When disposing cancels a call that _submit() awaits, the coroutine leaves through its
// OperationCancelled branch without touching the page.
PasswordResetScreen::~PasswordResetScreen() {
  if (_repository) _repository->dispose();
}

void PasswordResetScreen::_retranslate() {
  _scaffold->setTitle(i18n::tr(QStringLiteral("找回密码")));
  // The cast gives null if the leading widget is not a tool button, and the name is then left
  // alone.
  if (auto* back = qobject_cast<QToolButton*>(_scaffold->leading())) {
    back->setAccessibleName(toolkitText(ToolkitText::back));
  }
  _email->setLabel(i18n::tr(QStringLiteral("注册邮箱")));
  parts::setButtonText(_sendCode, i18n::tr(QStringLiteral("发送重置码")));
  _code->setLabel(i18n::tr(QStringLiteral("邮件中的重置码")));
  _password->setLabel(i18n::tr(QStringLiteral("新密码（至少 8 位）")));
  _confirmation->setLabel(i18n::tr(QStringLiteral("确认新密码")));
  // _message holds the untranslated text, so this call also puts a message already on show into
  // the new language.
  _sync();
}

// Safe to repeat: it derives the widgets' state from _busy and _message and changes neither of
// them.
void PasswordResetScreen::_sync() {
  for (QWidget* w : std::initializer_list<QWidget*>{_email, _sendCode, _code, _password,
                                                    _confirmation, _reset}) {
    w->setEnabled(!_busy);
  }
  parts::setButtonText(_reset, i18n::tr(_busy ? QStringLiteral("处理中…")
                                              : QStringLiteral("重置密码")));
  _messageLine->setVisible(_message.has_value());
  // Without a message the hidden label keeps its old text, and no scrolling is queued.
  if (!_message) return;
  _messageLine->setText(i18n::tr(*_message));
  // In a low window the line lies below the fold; bring it into view once it is laid out.
  QTimer::singleShot(0, this, [this] {
    // With this as the context, the queued call is dropped if the page is destroyed first. The
    // line may also have been hidden again by then, for example by a new submit that reset
    // _message.
    if (_messageLine->isVisible()) _scroll->ensureWidgetVisible(_messageLine, 0, 24);
  });
}

// Sends the code request if sendingCode is true, otherwise the new password. Both share the busy
// flag, so the two requests cannot overlap. A failed rule ends the call before the repository is
// asked.
QCoro::Task<void> PasswordResetScreen::_submit(bool sendingCode) {
  if (_busy) co_return;
  // Each step checks only its own input: a code request needs the e-mail, while the reset goes by
  // the code and the two passwords.
  const std::optional<QString> failed =
      sendingCode ? auth_form_rules::resetCodeRequest(_email->text())
                  : auth_form_rules::resetPassword(_code->text(), _password->text(),
                                                   _confirmation->text());
  if (failed) {
    _message = failed;
    _sync();
    // Read from the label after _sync(), so the announcement is the translated text.
    announce(this, _messageLine->text());
    co_return;
  }
  // The keyboard leaves the fields while they are disabled; it comes back when they are not.
  QPointer<QWidget> focused = focusWidget();
  if (focused) focused->clearFocus();
  _busy = true;
  // Drops the previous outcome, so an old error does not stand beside the running request.
  _message.reset();
  _sync();
  // Turns null when the page is destroyed, which can happen during either co_await; every path
  // that goes on to use members tests it first.
  QPointer<PasswordResetScreen> self(this);
  try {
    if (sendingCode) {
      co_await _repository->requestReset(_email->text().trimmed());
      if (!self) co_return;
      _message = QStringLiteral(
          "如该邮箱可以找回密码，将收到有效期 15 分钟的重置码，请同时检查垃圾邮件。");
      // The code from the mail is what comes next.
      if (focused) focused = _code->edit();
    } else {
      co_await _repository->resetPassword(_code->text(), _password->text());
      if (!self) co_return;
      // The used code and both passwords are emptied; the e-mail stays.
      _code->setText(QString());
      _password->setText(QString());
      _confirmation->setText(QString());
      SnackBarHost::of(this)->showSnackBar(
          SnackBar(i18n::tr(QStringLiteral("密码已重置，请使用新密码登录。"))));
      // The page is put back in order before _onDone, which may close it. Nothing after that call
      // touches a member.
      _busy = false;
      _sync();
      if (_onDone) _onDone();
      co_return;
    }
  } catch (const AppException& e) {
    if (!self) co_return;
    _message = e.message();
  } catch (const OperationCancelled&) {
    co_return;  // the repository went away with the page
  } catch (...) {
    if (!self) co_return;
    _message = QStringLiteral("操作失败，请稍后再试。");
  }
  // The order matters: _sync() enables the fields again, and _giveBackFocus() passes over a target
  // that is still disabled.
  _busy = false;
  _sync();
  announce(this, _messageLine->text());
  _giveBackFocus(focused);
}

// Unless the user has put the keyboard somewhere else meanwhile.
void PasswordResetScreen::_giveBackFocus(QWidget* to) {
  if (to && to->isEnabled() && !window()->focusWidget()) to->setFocus(Qt::OtherFocusReason);
}

}  // namespace ferrowyn::ui
