/*
 * Builds the account page and keeps it in step with the values pushed in from outside. setAccount,
 * setAuthenticating and setErrorMessage store their values and pass them on to the header in use.
 * _sync picks that header: the member header lives as long as the page and is merely hidden, while
 * the sign-in form is created when nobody is signed in and deleted on sign-in. Clicks leave
 * through the callbacks in AccountScreenActions, and the outcome of a sign-in comes back through
 * the setters rather than as a return value. Texts are set apart from construction, in
 * _retranslate, which runs again whenever the language changes.
 */
#include "ui/features/account/presentation/account_screen.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QVBoxLayout>

#include "ui/core/async/operation_cancelled.h"
#include "ui/core/localization/app_language.h"
#include "ui/core/localization/translate.h"
#include "ui/features/account/presentation/account_rules.h"
#include "ui/features/updates/presentation/update_version_panel.h"
#include "ui/shared/accessibility/announce.h"
#include "ui/shared/keyboard/busy_control.h"
#include "ui/shared/keyboard/keyboard_mark.h"
#include "ui/shared/overlay/alert_dialog.h"
#include "ui/shared/overlay/show_dialog.h"
#include "ui/shared/overlay/snack_bar.h"
#include "ui/shared/overlay/snack_bar_host.h"
#include "ui/shared/shell/ink_top_bar.h"
#include "ui/shared/theme/app_theme.h"
#include "ui/shared/theme/color_scheme.h"
#include "ui/shared/theme/icons.h"
#include "ui/shared/theme/type_scale.h"
#include "ui/shared/widgets/eliding_label.h"
#include "ui/shared/widgets/language_selector.h"
#include "ui/shared/widgets/paper_card.h"
#include "ui/shared/widgets/progress_ring.h"
#include "ui/shared/widgets/see_through_scroll_area.h"
#include "ui/shared/widgets/form_fields.h"
#include "ui/shared/widgets/text_field.h"

namespace ferrowyn::ui {
namespace {

// Marks an active membership in the badge and the status row; their inactive counterpart is the
// scheme's cinnabar.
const QColor kActive(0x5E, 0x9A, 0x7A);
// Out of 255, so the cards are about 89% opaque and the page background shimmers through.
constexpr int kCardAlpha = 228;
// An upper limit: a narrower window shrinks the list, a wider one leaves it at 560.
constexpr int kListWidth = 560;

// Changes the WindowText role alone, the one QLabel draws its text with, on a copy of the widget's
// own palette, so the other roles keep their colours.
void setTextColor(QWidget* widget, QColor color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  widget->setPalette(palette);
}

QLabel* plainLabel(QWidget* parent, const QFont& font, QColor color) {
  auto* label = new QLabel(parent);
  // QLabel would otherwise guess the format and render text that looks like markup; error messages
  // can arrive here with wording the page does not control.
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  setTextColor(label, color);
  return label;
}

// Sets the spoken name along with the visible text, so a language change cannot leave the two
// apart.
void setButtonText(QAbstractButton* button, const QString& text) {
  button->setText(text);
  button->setAccessibleName(text);
}

// The rounded translucent card the header and the menu sit on.
class Card : public QWidget {
 public:
  explicit Card(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override { paintPaperCard(*this, 20, kCardAlpha); }
};

// 88 across: a round badge with a sailing boat and the membership label over its lower edge.
class MoonBadge : public QWidget {
 public:
  static constexpr int kDiameter = 88;

  // The circle touches the top edge, and the 14 extra below it hold the part of the pill that
  // hangs over.
  explicit MoonBadge(QWidget* parent) : QWidget(parent) { setFixedSize(kDiameter + 16, kDiameter + 14); }
  // Resizes the badge as well as storing the values, because the label's width changes with the
  // language; call it again after a language change.
  void set(const QString& label, bool active) {
    _label = label;
    _active = active;
    // Wide enough for the label's pill, which may be wider than the circle in English.
    const int pillWidth = QFontMetrics(_labelFont()).horizontalAdvance(_label) + 18 + 4;
    // A label 100 wide gives max(104, 122) = 122, while paintEvent draws its pill 118 wide. The 2
    // left on each side keep the pill's outline from being clipped. The 18 here and the one in
    // paintEvent have to change together.
    setFixedSize(std::max(kDiameter + 16, pillWidth), kDiameter + 14);
    update();
  }
  QString label() const { return _label; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor state = _active ? kActive : inkColors().cinnabar;
    // Centred, since a long label makes the widget wider than the circle: at a width of 122 the
    // circle starts at x = 17.
    const QRectF circle((width() - kDiameter) / 2.0, 0, kDiameter, kDiameter);
    QRadialGradient glow(circle.center(), kDiameter / 2.0);
    glow.setColorAt(0, QColor(0xF4, 0xF1, 0xE6));
    glow.setColorAt(1, QColor(0xDD, 0xE3, 0xD8));
    painter.setBrush(glow);
    painter.setPen(QPen(state.lighter(150), 2));
    // A pen 2 wide straddles the path, so the inset of 1 keeps its outer half inside the widget,
    // whose top edge the circle touches.
    painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    painter.setFont(iconFont(44));
    painter.setPen(inkColors().ink);
    // Moves the whole rectangle up by 8 without shrinking it, so the boat sits clear of the pill.
    painter.drawText(circle.adjusted(0, -8, 0, -8), Qt::AlignCenter, iconText(icons::sailing));

    const QFont font = _labelFont();
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const qreal w = metrics.horizontalAdvance(_label) + 18;
    const qreal h = metrics.height() + 6;
    // The pill's middle lies 4 above the circle's lower edge, at y = 84. With h = 24 it spans 72
    // to 96, within the widget's height of 102; an h above 36 would be cut off at the bottom.
    const QRectF pill((width() - w) / 2.0, circle.bottom() - h / 2.0 - 4, w, h);
    painter.setBrush(QColor(0xFB, 0xFA, 0xF5));
    painter.setPen(QPen(state, 1.2));
    painter.drawRoundedRect(pill, h / 2.0, h / 2.0);
    painter.setPen(state);
    painter.drawText(pill, Qt::AlignCenter, _label);
  }

 private:
  // Shared by set, which measures the label, and paintEvent, which draws it. With two different
  // fonts the pill could outgrow the widget.
  static QFont _labelFont() {
    QFont font = textFont(TextRole::labelSmall);
    font.setWeight(QFont::Bold);
    return font;
  }

  QString _label;
  bool _active = false;
};

// A menu row, 62 high and tappable as a whole: a symbol, the label and a chevron.
class MenuItem : public QAbstractButton {
 public:
  static constexpr int kHeight = 62;

  MenuItem(char32_t icon, QColor color, QWidget* parent)
      : QAbstractButton(parent), _icon(icon), _color(color) {
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Kept as the widget's font so that paintEvent can return to it with font() after drawing the
    // symbol in the icon font.
    setFont(textFont(TextRole::bodyLarge));
  }
  QSize sizeHint() const override { return {320, kHeight}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to everything painted after it, so symbol, label and chevron fade together.
    if (!drawsEnabled(*this)) painter.setOpacity(0.38);
    // Pointer and keyboard share one highlight, and a press doubles its alpha from 12 to 24. A
    // disabled row gets none, even under the pointer.
    if (isEnabled() && (isDown() || underMouse() || hasKeyboardFocus(*this))) {
      QColor wash = inkColors().ink;
      wash.setAlpha(isDown() ? 24 : 12);
      painter.fillRect(rect(), wash);
    }
    painter.setFont(iconFont(22));
    painter.setPen(_color);
    painter.drawText(QRect(18, 0, 28, height()), Qt::AlignCenter, iconText(_icon));
    painter.setFont(font());
    // The label takes the symbol's colour only when that is cinnabar, as on the sign-out row; with
    // a symbol of another colour it stays in ink.
    painter.setPen(_color == inkColors().cinnabar ? inkColors().cinnabar : inkColors().ink);
    painter.drawText(QRect(58, 0, width() - 100, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
    painter.setFont(iconFont(22));
    painter.setPen(appColors().onSurfaceVariant);
    painter.drawText(QRect(width() - 44, 0, 28, height()), Qt::AlignCenter,
                     iconText(icons::chevronRight));
  }
  // paintEvent reads underMouse(), so entering and leaving each have to ask for a repaint, or the
  // highlight would lag behind the pointer.
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  char32_t _icon;
  QColor _color;
};

}  // namespace

// The signed-in header: the badge, then the name, member number, status row and expiry line.
class MemberHeader : public Card {
 public:
  // Lays out empty labels; nothing readable appears until showAccount has run.
  explicit MemberHeader(QWidget* parent) : Card(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 18, 20, 18);
    row->setSpacing(18);
    _badge = new MoonBadge(this);
    row->addWidget(_badge, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout();
    column->setSpacing(6);
    _name = new ElidingLabel(this);
    _name->setObjectName(QStringLiteral("displayName"));
    setTextColor(_name, inkColors().ink);
    QFont nameFont = textFont(TextRole::titleLarge);
    nameFont.setWeight(QFont::Bold);
    _name->setFont(nameFont);
    column->addWidget(_name);
    _id = plainLabel(this, textFont(TextRole::bodyMedium), appColors().onSurfaceVariant);
    // Object names like this one let findChild reach a label from outside, which is how the tests
    // read the header.
    _id->setObjectName(QStringLiteral("memberId"));
    column->addWidget(_id);
    auto* status = new QHBoxLayout();
    status->setSpacing(6);
    _statusIcon = new QLabel(this);
    _statusIcon->setFont(iconFont(18));
    status->addWidget(_statusIcon);
    QFont statusFont = textFont(TextRole::labelLarge);
    statusFont.setWeight(QFont::Bold);
    _status = plainLabel(this, statusFont, kActive);
    _status->setObjectName(QStringLiteral("statusLabel"));
    status->addWidget(_status);
    // Takes up the rest of the row, so the symbol and its label stay together on the left.
    status->addStretch(1);
    column->addLayout(status);
    _expiry = plainLabel(this, textFont(TextRole::bodySmall), appColors().onSurfaceVariant);
    _expiry->setObjectName(QStringLiteral("expiryLine"));
    // Takes a second line where the column is narrow.
    _expiry->setWordWrap(true);
    column->addWidget(_expiry);
    row->addLayout(column, 1);
  }

  // Refills the whole header and may be called any number of times. The page also calls it after a
  // language change, because the labels hold finished, translated text.
  void showAccount(const QString& email, const std::optional<QDateTime>& expiresAt) {
    // Judged against the clock at this moment. A membership that runs out while the page is open
    // keeps its old state until the next call.
    const auto info = account_rules::subscriptionInfo(expiresAt, QDateTime::currentDateTime());
    const QColor state = info.active ? kActive : inkColors().cinnabar;
    // The badge knows two states: an expired membership reads the same here as a missing one, and
    // the status row below tells them apart.
    _badge->set(i18n::tr(info.active ? QStringLiteral("澜帆会员") : QStringLiteral("未订阅")),
                info.active);
    // The badge paints its label itself, so assistive tools need it as a name. It has to follow
    // set, which stores the label being read.
    _badge->setAccessibleName(_badge->label());
    _name->setFullText(account_rules::displayName(email));
    _id->setText(QStringLiteral("ID · ") + QString::number(account_rules::memberId(email)));
    _statusIcon->setText(iconText(info.active ? icons::nightlightRound : icons::error));
    // The name changes with the state, since the label's text is just a glyph from the icon font.
    _statusIcon->setObjectName(info.active ? QStringLiteral("moon") : QStringLiteral("errorSign"));
    setTextColor(_statusIcon, state);
    // The status is a key that still needs translating, whereas the expiry line further down is
    // used as it comes.
    _status->setText(i18n::tr(info.statusLabel));
    setTextColor(_status, state);
    _expiry->setText(info.expiryLine);
  }

 private:
  MoonBadge* _badge;
  ElidingLabel* _name;
  QLabel* _id;
  QLabel* _statusIcon;
  QLabel* _status;
  QLabel* _expiry;
};

// The inline sign-in and registration form shown when nobody is signed in. Its texts and mode
// survive a mode switch and new page values; it is dropped when the user becomes signed in.
class LoginHeader : public Card {
 public:
  // Keeps a reference to the actions rather than a copy, so they must outlive the form's clicks;
  // AccountScreen passes its own member. The labels stay empty until retranslate is called, which
  // is the creator's job.
  LoginHeader(const AccountScreenActions& actions, Ticker* ticker, QWidget* parent)
      : Card(parent), _actions(actions) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 22);
    column->setSpacing(10);
    _title = plainLabel(this, textFont(TextRole::headlineSmall), inkColors().ink);
    column->addWidget(_title);
    _subtitle = plainLabel(this, textFont(TextRole::bodyMedium), appColors().onSurfaceVariant);
    _subtitle->setWordWrap(true);
    column->addWidget(_subtitle);
    column->addSpacing(4);

    _email = form_fields::email(this);
    column->addWidget(_email);
    _referral = form_fields::referralCode(this);
    column->addWidget(_referral);
    // Wraps the code field and its button so that both appear and vanish together with
    // registration mode.
    _codeRow = new QWidget(this);
    auto* codeRow = new QHBoxLayout(_codeRow);
    codeRow->setContentsMargins(0, 0, 0, 0);
    codeRow->setSpacing(10);
    _code = form_fields::verificationCode(icons::shield, _codeRow);
    codeRow->addWidget(_code, 1);
    _sendCode = new QPushButton(_codeRow);
    styleButton(*_sendCode, ButtonVariant::outlined);
    // The button style sheet sets its own height when polished; this one wins after.
    _sendCode->ensurePolished();
    _sendCode->setFixedHeight(56);
    codeRow->addWidget(_sendCode, 0, Qt::AlignBottom);
    column->addWidget(_codeRow);
    _password = form_fields::password(this);
    column->addWidget(_password);

    _error = plainLabel(this, textFont(TextRole::bodyMedium), appColors().error);
    _error->setObjectName(QStringLiteral("authError"));
    _error->setWordWrap(true);
    column->addWidget(_error);

    _submit = new QPushButton(this);
    styleButton(*_submit, ButtonVariant::filled);
    // The button style sheet sets its own height when polished; this one wins after.
    _submit->ensurePolished();
    _submit->setFixedHeight(52);
    // A layout inside the button centres the ring on it; _sync empties the button's text while the
    // ring is shown.
    auto* inside = new QHBoxLayout(_submit);
    inside->setContentsMargins(0, 0, 0, 0);
    _progress = new ProgressRing(ticker, 20, _submit);
    _progress->setColor(Qt::white);
    _progress->hide();
    inside->addWidget(_progress, 0, Qt::AlignCenter);
    column->addWidget(_submit);
    _forgot = new QPushButton(this);
    styleButton(*_forgot, ButtonVariant::text);
    column->addWidget(_forgot);
    _switchMode = new QPushButton(this);
    styleButton(*_switchMode, ButtonVariant::text);
    column->addWidget(_switchMode);

    connect(_submit, &QPushButton::clicked, this, [this] { _submitForm(); });
    // Return in the password field acts like a click on the submit button.
    connect(_password->edit(), &QLineEdit::returnPressed, this, [this] { _submitForm(); });
    connect(_sendCode, &QPushButton::clicked, this, [this] { _requestCode(); });
    connect(_forgot, &QPushButton::clicked, this, [this] {
      if (_actions.onForgotPassword) _actions.onForgotPassword();
    });
    connect(_switchMode, &QPushButton::clicked, this, [this] {
      _registering = !_registering;
      // The modes have different rules, so old errors are cleared and the new mode counts as not
      // yet submitted. Were this left true, retranslate would check the fields at once and show
      // errors before the user had tried anything.
      _checked = false;
      for (TextField* field : {_email, _referral, _code, _password}) field->setError(std::nullopt);
      // Title, subtitle and button texts depend on the mode; the _sync at its end then shows or
      // hides the fields.
      retranslate();
    });
  }

  void setAuthenticating(bool authenticating) {
    // Going busy marks a submit as awaiting its answer. Going idle leaves the mark in place,
    // because the answer is the message that follows, so setAuthenticating has to be called before
    // setErrorMessage for each state. Example: busy, no message: nothing heard; idle, "Invalid
    // Email or Password": announced; the same pair again: silent.
    if (authenticating) _awaitingAnswer = true;
    _authenticating = authenticating;
    _sync();
  }
  void setErrorMessage(const std::optional<QString>& message) {
    // The first message once the submit is over answers it; later redraws repeat it unheard.
    const bool answered = _awaitingAnswer && !_authenticating;
    // Spent even when there is no message, so an error set later without a new submit is shown but
    // not announced.
    if (answered) _awaitingAnswer = false;
    // Stored as received and worded in _sync, so a language change can translate it afresh.
    _errorMessage = message;
    _sync();
    // Has to come after _sync, which puts the translated wording into the label being read out.
    if (answered && message) announce(this, _error->text());
  }

  // Sets all texts for the current language and mode. What the user typed is left alone.
  void retranslate() {
    _title->setText(i18n::tr(_registering ? QStringLiteral("注册账号") : QStringLiteral("登录账号")));
    _subtitle->setText(i18n::tr(_registering ? QStringLiteral("邮箱验证后注册，成功自动赠送 7 天体验。")
                                             : QStringLiteral("登录后即可开启澜帆、查看订阅和管理账号。")));
    _email->setLabel(i18n::tr(QStringLiteral("邮箱")));
    _referral->setLabel(i18n::tr(QStringLiteral("邀请码（选填）")));
    _code->setLabel(i18n::tr(QStringLiteral("邮箱验证码")));
    _password->setLabel(i18n::tr(QStringLiteral("密码")));
    setButtonText(_forgot, i18n::tr(QStringLiteral("忘记密码")));
    setButtonText(_switchMode, i18n::tr(_registering ? QStringLiteral("已有账号，去登录")
                                                     : QStringLiteral("注册新账号")));
    // Field errors are stored as translated text, so they are renewed by checking again. Before
    // the first submit this is skipped, or a blank form would fill with errors.
    if (_checked) _validate();
    _sync();
  }

 private:
  // The texts of the failed checks, from the top of the form down, as the fields show them.
  void _announceFailedChecks() {
    QStringList failed;
    for (const TextField* field : {_email, _referral, _code, _password}) {
      // Visibility is asked relative to the form, so it holds even while the window is not shown.
      // A field hidden by the current mode is not read out.
      if (const std::optional<QString> error = field->error(); error && field->isVisibleTo(this)) {
        failed.append(*error);
      }
    }
    // One announcement with a line for each failure, so that a later one cannot cut off an earlier
    // one.
    announce(this, failed.join(QLatin1Char('\n')));
  }

  // Runs every check that applies instead of stopping at the first failure, so all the errors show
  // at once. Outside registration the referral and code fields are not checked, and leftover text
  // in them cannot block a sign-in.
  bool _validate() {
    bool valid = true;
    // A key means the check failed and names the text to translate; no key clears the field's
    // earlier error.
    const auto check = [&valid](TextField* field, const std::optional<QString>& key) {
      field->setError(key ? std::optional(i18n::tr(*key)) : std::nullopt);
      if (key) valid = false;
    };
    check(_email, account_rules::inlineEmail(_email->text()));
    if (_registering) {
      check(_referral, account_rules::inlineReferralCode(_referral->text()));
      check(_code, account_rules::inlineCode(_code->text()));
    }
    // The mode decides how strict this is: a password of one character passes for signing in but
    // is too short for registering.
    check(_password, account_rules::inlinePassword(_password->text(), _registering));
    return valid;
  }

  void _submitForm() {
    if (_authenticating) return;
    // Set before the check, so that a language change from now on renews the errors.
    _checked = true;
    if (!_validate()) {
      _announceFailedChecks();
      return;
    }
    // Qt passes the focus on when a focused widget is disabled, as _sync does to the fields during
    // a sign-in. Clearing it first keeps the keyboard from jumping to some other control.
    if (QWidget* focused = window()->focusWidget()) focused->clearFocus();
    // Blanks around the email, the code and the referral code are dropped; the password goes out
    // exactly as typed, since a blank may belong to it.
    const QString email = _email->text().trimmed();
    if (_registering) {
      if (_actions.onRegister) {
        // The returned task is not awaited. Progress and outcome reach the form through
        // setAuthenticating and setErrorMessage.
        _actions.onRegister(email, _password->text(), _code->text().trimmed(),
                            _referral->text().trimmed());
      }
    } else if (_actions.onLogin) {
      _actions.onLogin(email, _password->text());
    }
  }

  QCoro::Task<void> _requestCode() {
    // The form may be deleted while the request is running, for instance when the user becomes
    // signed in, and this pointer then turns null.
    QPointer<LoginHeader> self(this);
    const QString email = _email->text().trimmed();
    // A returned key means the address is unusable. The message goes to the snack bar and the
    // field keeps its state, as no submit has been tried.
    if (account_rules::inlineEmail(email)) {
      SnackBarHost::of(this)->showSnackBar(SnackBar(i18n::tr(QStringLiteral("请先输入正确邮箱"))));
      co_return;
    }
    // Busy does not have to mean disabled, so a second click can get this far; it is dropped here
    // instead of asking for another code.
    if (_requesting || _authenticating || !_actions.onRequestRegistrationCode) co_return;
    _requesting = true;
    _sync();
    // Stays false when the request throws, so a failure leads to neither the success message nor
    // the move to the code field.
    bool sent = false;
    try {
      sent = co_await _actions.onRequestRegistrationCode(email);
    } catch (const OperationCancelled&) {
      co_return;  // the home flow went away with the page
    } catch (...) {
      // The home flow reports its own failures; the form only frees its button.
    }
    // Must come before any use of a member, since nothing in the form may be touched once it is
    // gone.
    if (!self) co_return;
    if (sent) {
      SnackBarHost::of(this)->showSnackBar(
          SnackBar(i18n::tr(QStringLiteral("验证码已发送，请查收邮箱。"))));
    }
    _requesting = false;
    // Frees the button before the focus is considered. The keyboard then moves on only if a code
    // was sent and it is still on this button; a user who has gone elsewhere in the meantime is
    // not pulled away.
    _sync();
    // The code from the mail is what comes next.
    if (sent && hasKeyboardInside(_sendCode)) _code->edit()->setFocus(Qt::OtherFocusReason);
  }

  // Derives visibility, enabled state and button texts from the flags alone, so it can be repeated
  // freely. Call it after changing any of them.
  void _sync() {
    _referral->setVisible(_registering);
    _codeRow->setVisible(_registering);
    _forgot->setVisible(!_registering);
    for (QWidget* w : std::initializer_list<QWidget*>{_email, _referral, _code, _password,
                                                      _forgot, _switchMode, _submit}) {
      w->setEnabled(!_authenticating);
    }
    _sendCode->setEnabled(!_authenticating);
    // Busy while its request runs, so the keyboard stays on it.
    setBusy(_sendCode, _requesting);
    setButtonText(_sendCode, i18n::tr(_requesting ? QStringLiteral("发送中")
                                                  : QStringLiteral("发送验证码")));
    const QString submitText =
        i18n::tr(_registering ? QStringLiteral("注册") : QStringLiteral("登录"));
    // The ring takes the text's place while signing in. The accessible name is set separately, so
    // the button is still announced by its purpose.
    _submit->setText(_authenticating ? QString() : submitText);
    _submit->setAccessibleName(submitText);
    _progress->setVisible(_authenticating);
    _error->setVisible(_errorMessage.has_value());
    if (_errorMessage) {
      // Known messages get friendlier wording; an unknown one such as "user is banned" is shown as
      // it is.
      _error->setText(i18n::tr(account_rules::friendlyAuthErrorMessage(*_errorMessage)));
    }
  }

  const AccountScreenActions& _actions;
  bool _registering = false;
  // A code request is running. Unlike _authenticating it makes just the send button busy and
  // leaves the rest of the form usable.
  bool _requesting = false;
  bool _authenticating = false;
  // A submit was tried in the current mode, so a language change has to renew the field errors.
  bool _checked = false;
  // A submit went out and its answer has not come yet.
  bool _awaitingAnswer = false;
  std::optional<QString> _errorMessage;

  QLabel* _title;
  QLabel* _subtitle;
  TextField* _email;
  TextField* _referral;
  QWidget* _codeRow;
  TextField* _code;
  QPushButton* _sendCode;
  TextField* _password;
  QLabel* _error;
  QPushButton* _submit;
  ProgressRing* _progress;
  QPushButton* _forgot;
  QPushButton* _switchMode;
};

// Builds everything that lasts as long as the page. The sign-in form is left to _sync, since it
// comes and goes.
AccountScreen::AccountScreen(AccountScreenActions actions, AppLanguage& language, Ticker* ticker,
                             QWidget* parent)
    : QWidget(parent), _actions(std::move(actions)), _language(language), _ticker(ticker) {
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  _topBar = new InkTopBar(QString(), _actions.onBack, this);
  page->addWidget(_topBar);

  auto* content = new QWidget();
  auto* centre = new QHBoxLayout(content);
  centre->setContentsMargins(24, 12, 24, 16);
  auto* list = new QWidget(content);
  list->setMaximumWidth(kListWidth);
  centre->addWidget(list);
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Holds both headers, so the sign-in form takes the member header's place above the menu.
  _headerSlot = new QVBoxLayout();
  column->addLayout(_headerSlot);
  _member = new MemberHeader(list);
  _headerSlot->addWidget(_member);
  column->addSpacing(8);

  auto* menu = new Card(list);
  auto* rows = new QVBoxLayout(menu);
  rows->setContentsMargins(0, 6, 0, 6);
  rows->setSpacing(0);
  // The order must match MenuRow and the labels in _retranslate, because all three are tied
  // together by index alone.
  const struct {
    char32_t icon;
    QColor color;
    std::function<void()> tap;
  } items[] = {
      {icons::travelExplore, inkColors().ink, _actions.onChangeRegion},
      {icons::ticket, inkColors().ink, _actions.onRedeem},
      {icons::cardGiftcard, inkColors().ink, _actions.onReferrals},
      {icons::devices, inkColors().ink, _actions.onDevices},
      {icons::logout, inkColors().cinnabar, [this] { _confirmLogout(); }},
  };
  for (const auto& item : items) {
    // Every row but the first gets a divider above it, so row i has divider i - 1: five rows, four
    // dividers.
    if (!_menu.empty()) {
      auto* divider = new QFrame(menu);
      divider->setFrameShape(QFrame::HLine);
      divider->setFixedHeight(1);
      divider->setStyleSheet(QStringLiteral("background: rgba(47, 62, 58, 28); border: none;"));
      rows->addWidget(divider);
      _dividers.push_back(divider);
    }
    auto* row = new MenuItem(item.icon, item.color, menu);
    // A row whose page is not wired shows disabled.
    row->setEnabled(static_cast<bool>(item.tap));
    // Copies the callback, because the items array is gone once the constructor returns.
    connect(row, &QAbstractButton::clicked, this, [tap = item.tap] {
      if (tap) tap();
    });
    rows->addWidget(row);
    _menu.push_back(row);
  }
  column->addWidget(menu);
  column->addSpacing(16);
  _languageSelector = new LanguageSelector(_language, list);
  column->addWidget(_languageSelector);
  column->addStretch(1);
  // The stretch gives the scroll area all the spare height, so the renew button and version panel
  // stay in view below it.
  page->addWidget(seeThroughScrollArea(content, this), 1);

  // A wrapper around the button, so that hiding it takes the margins away too.
  _renewRow = new QWidget(this);
  auto* renewRow = new QHBoxLayout(_renewRow);
  renewRow->setContentsMargins(28, 8, 28, 0);
  _renew = new QPushButton(_renewRow);
  styleButton(*_renew, ButtonVariant::filled);
  // The button style sheet sets its own height when polished; this one wins after.
  _renew->ensurePolished();
  _renew->setFixedHeight(56);
  _renew->setIcon(iconGlyph(icons::sailing, appColors().onPrimary, 22));
  _renew->setIconSize({22, 22});
  connect(_renew, &QPushButton::clicked, this, [this] {
    if (_actions.onRenew) _actions.onRenew();
  });
  renewRow->addWidget(_renew);
  page->addWidget(_renewRow);
  page->addSpacing(18);
  _versionPanel = new UpdateVersionPanel(_language, this);
  page->addWidget(_versionPanel, 0, Qt::AlignHCenter);
  page->addSpacing(12);

  connect(&_language, &AppLanguage::changed, this, &AccountScreen::_retranslate);
  // No email is set yet, so this creates the sign-in form. _retranslate then fills the top bar,
  // the menu and the renew button, which have no text until now.
  _sync();
  _retranslate();
}

AccountScreen::~AccountScreen() = default;

// May be repeated with unchanged values: while nobody is signed in the existing form is kept,
// along with anything typed into it.
void AccountScreen::setAccount(const std::optional<QString>& email,
                               const std::optional<QDateTime>& expiresAt) {
  _email = email;
  _expiresAt = expiresAt;
  _sync();
}

// Remembered here as well, because a form created later has to start from the current state.
void AccountScreen::setAuthenticating(bool authenticating) {
  _authenticating = authenticating;
  if (_login) _login->setAuthenticating(authenticating);
}

// Call it after setAuthenticating when both change; the form relies on that order to recognise the
// answer to a submit.
void AccountScreen::setErrorMessage(const std::optional<QString>& message) {
  _errorMessage = message;
  if (_login) _login->setErrorMessage(message);
}

bool AccountScreen::isSignedIn() const { return account_rules::isSignedIn(_email); }
QWidget* AccountScreen::memberHeader() const { return _member; }
QWidget* AccountScreen::loginHeader() const { return _login; }

// The enum value is used directly as the index, without a range check.
QAbstractButton* AccountScreen::menuButton(MenuRow row) const {
  return _menu[static_cast<size_t>(row)];
}

// Makes the page match the stored email and expiry. Running it again with the same state neither
// rebuilds the form nor loses its texts.
void AccountScreen::_sync() {
  const bool signedIn = isSignedIn();
  if (signedIn) {
    delete _login;  // the typed texts go with the form
    // Cleared so that loginHeader reports null and the next sign-out builds a fresh form.
    _login = nullptr;
    // Reading the email is fine here because isSignedIn is false for a missing or blank one.
    _member->showAccount(*_email, _expiresAt);
  } else if (_login == nullptr) {
    _login = new LoginHeader(_actions, _ticker, _member->parentWidget());
    _headerSlot->addWidget(_login);
    // Same order as in the setters. A form created while idle is not waiting for an answer, so a
    // message left from earlier is shown without being announced.
    _login->setAuthenticating(_authenticating);
    _login->setErrorMessage(_errorMessage);
    _login->retranslate();
  }
  _member->setVisible(signedIn);
  for (MenuRow row : {MenuRow::referrals, MenuRow::devices, MenuRow::logout}) {
    const auto index = static_cast<size_t>(row);
    _menu[index]->setVisible(signedIn);
    // Each of these rows goes together with the divider above it: referrals is row 2 and takes
    // divider 1. Signed out, two rows with one divider between them remain.
    _dividers[index - 1]->setVisible(signedIn);
  }
  _renewRow->setVisible(signedIn);
}

void AccountScreen::_retranslate() {
  _topBar->setTitle(i18n::tr(QStringLiteral("个人中心")));
  const QString labels[] = {
      QStringLiteral("变更国家和地区"), QStringLiteral("兑换券"), QStringLiteral("邀请有奖"),
      QStringLiteral("设备管理"), QStringLiteral("退出登录")};
  // Pairs labels and rows by position, so a new row needs its label at the same place in the list.
  for (size_t i = 0; i < _menu.size(); ++i) setButtonText(_menu[i], i18n::tr(labels[i]));
  setButtonText(_renew, i18n::tr(QStringLiteral("续费会员")));
  if (isSignedIn()) _member->showAccount(*_email, _expiresAt);
  if (_login) _login->retranslate();
}

// Asks before signing out. As a coroutine it returns to the click handler while the dialog is open
// and carries on once there is an answer.
QCoro::Task<void> AccountScreen::_confirmLogout() {
  QPointer<AccountScreen> self(this);
  try {
    auto* dialog = new AlertDialog(
        i18n::tr(QStringLiteral("确认退出当前账号？")),
        i18n::tr(QStringLiteral(
            "退出后会隐藏用户名和订阅信息，需要重新登录后才能继续使用会员功能。")));
    dialog->addButton(i18n::tr(QStringLiteral("取消")), ButtonVariant::text, false);
    dialog->addButton(i18n::tr(QStringLiteral("确认退出")), ButtonVariant::filled, true);
    const std::optional<bool> confirmed = co_await showDialog<bool>(this, dialog);
    // The page is checked first, as it may have gone while the dialog was open. An empty answer,
    // from a dialog closed without a choice, differs from true just as false does, so both leave
    // the user signed in.
    if (!self || confirmed != true) co_return;
    if (_actions.onLogout) _actions.onLogout();
  } catch (...) {
    // OperationCancelled: the page went away with the dialog open; nothing to do.
  }
}

}  // namespace ferrowyn::ui
