/*
 * Shows the referral page and keeps it in step with its loads and the app language. The
 * constructor, the refresh button, the retry button and a pull all load through _load, which
 * stores either a summary or an error key and then lets _render pick the page of the stack.
 * _buildSummary makes the summary's widgets afresh for each successful answer and on a language
 * change, so pointers to its buttons do not outlive a rebuild. It only adds the new list to the
 * stack; _render has to follow to bring it up.
 */
#include "ui/features/referrals/presentation/referral_screen.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/core/async/operation_cancelled.h"
#include "ui/core/localization/app_language.h"
#include "ui/core/localization/translate.h"
#include "ui/core/localization/translation_table.h"
#include "ui/shared/accessibility/announce.h"
#include "ui/shared/background/landscape_backdrop.h"
#include "ui/shared/keyboard/busy_control.h"
#include "ui/shared/keyboard/keyboard_mark.h"
#include "ui/shared/overlay/snack_bar.h"
#include "ui/shared/overlay/snack_bar_host.h"
#include "ui/shared/shell/ink_top_bar.h"
#include "ui/shared/shell/wrap_layout.h"
#include "ui/shared/theme/app_theme.h"
#include "ui/shared/theme/color_scheme.h"
#include "ui/shared/theme/icons.h"
#include "ui/shared/theme/type_scale.h"
#include "ui/shared/widgets/badge_label.h"
#include "ui/shared/widgets/paper_card.h"
#include "ui/shared/widgets/progress_ring.h"
#include "ui/shared/widgets/pull_to_refresh_area.h"
#include "ui/shared/widgets/text_label.h"

namespace ferrowyn::ui {
namespace {

constexpr int kCardWidth = 620;

// One counter: a larger chip on the secondary tint.
BadgeLabel::Style counterStyle() {
  BadgeLabel::Style style = BadgeLabel::tinted(appColors().secondaryContainer, inkColors().ink);
  style.role = TextRole::labelLarge;
  style.padding = {14, 8, 14, 8};
  style.radius = 12;
  return style;
}

QLabel* makeLabel(const QString& text, TextRole role, QColor color, QWidget* parent) {
  QLabel* label = textLabel(text, role, color, parent);
  label->setWordWrap(true);
  return label;
}

// Local time with seconds: 2025-03-07 09:05:00.
QString rewardDate(const QDateTime& at) {
  // An instant of 08:00:00 UTC reads 16:00:00 where local time is UTC+8.
  return at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString statusText(const QString& status) {
  if (status == QLatin1String("granted")) return i18n::tr(QStringLiteral("已到账"));
  if (status == QLatin1String("capped")) return i18n::tr(QStringLiteral("邀请人本月奖励已达上限"));
  if (status == QLatin1String("blocked")) return i18n::tr(QStringLiteral("账号状态不符合奖励条件"));
  if (status == QLatin1String("no_plan")) return i18n::tr(QStringLiteral("无可延长的套餐"));
  // A status this page has no words for, such as "expired", is shown as it came.
  return status;
}

}  // namespace

ReferralScreen::ReferralScreen(LoadSummary loadSummary, std::function<void()> onBack,
                               AppLanguage& language, Ticker* ticker, QWidget* parent)
    : QWidget(parent), _loadSummary(std::move(loadSummary)), _language(language) {
  if (ticker != nullptr) addLandscapeBackdrop(*this, *ticker);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  _topBar = new InkTopBar(QString(), std::move(onBack), this);
  _refresh = _topBar->addAction(icons::refresh);
  connect(_refresh, &QToolButton::clicked, this, [this] { _load(); });
  page->addWidget(_topBar);

  _body = new QStackedWidget(this);
  auto* progressPage = new QWidget(_body);
  auto* progressLayout = new QVBoxLayout(progressPage);
  _progress = new ProgressRing(ticker, 36, progressPage);
  progressLayout->addWidget(_progress, 0, Qt::AlignCenter);
  // The progress page must stay the first one added, because _render picks it as index 0.
  _body->addWidget(progressPage);

  _errorPanel = new QWidget(_body);
  auto* errorLayout = new QVBoxLayout(_errorPanel);
  errorLayout->addStretch(1);
  _errorLabel = makeLabel(QString(), TextRole::bodyLarge, inkColors().ink, _errorPanel);
  _errorLabel->setAlignment(Qt::AlignCenter);
  errorLayout->addWidget(_errorLabel);
  _retry = new QPushButton(_errorPanel);
  styleButton(*_retry, ButtonVariant::text);
  connect(_retry, &QPushButton::clicked, this, [this] { _load(); });
  errorLayout->addWidget(_retry, 0, Qt::AlignHCenter);
  errorLayout->addStretch(1);
  _body->addWidget(_errorPanel);

  _nothing = new QWidget(_body);
  _body->addWidget(_nothing);
  page->addWidget(_body, 1);

  // The error is kept as a key and the summary as data, so both can be put into the new language
  // without another load.
  connect(&_language, &AppLanguage::changed, this, [this] {
    _retranslate();
    if (_summary) _buildSummary(*_summary);
    _render();
  });
  _retranslate();
  // Comes last because _load runs at once up to its first wait, and its _render touches the
  // widgets made above.
  _load();
}

QString ReferralScreen::errorText() const { return _error ? i18n::tr(*_error) : QString(); }

// The arguments go code, invitee days, inviter days, while the sentence on the card takes the
// inviter's days first. With 3 for the invitee and 7 for the inviter, 3 is passed before 7 here
// and after it there.
QString ReferralScreen::invitationText() const {
  if (!_summary) return QString();
  return i18n::tr(i18n::invitationTemplate(),
                  {_summary->code, QVariant::fromValue(_summary->inviteeDays),
                   QVariant::fromValue(_summary->inviterDays)});
}

QCoro::Task<void> ReferralScreen::_load() {
  // Refresh, retry and pull all end here while a load runs, so two answers never compete for the
  // page.
  if (_isLoading) co_return;
  // The page can be destroyed during the wait. The pointer then reads null, and the coroutine must
  // leave without touching a member.
  QPointer<ReferralScreen> self(this);
  _isLoading = true;
  // Cleared before _render, so a retry after a failure shows the progress ring, while a reload
  // with a summary keeps the old list on the page.
  _error.reset();
  _render();
  try {
    // Calling _loadSummary inside the try also sends an exception it throws at once to the
    // handlers below.
    ReferralSummary summary = co_await _lifetime.guard(_loadSummary());
    if (!self) co_return;
    _summary = std::move(summary);
    _buildSummary(*_summary);
  } catch (const OperationCancelled&) {
    // A cancelled wait is not a failed load: no error is set, and no member is touched in case the
    // page is gone.
    co_return;
  } catch (...) {
    if (!self) co_return;
    // Whatever failed (network, session, a malformed answer), only the page's own text shows.
    _summary.reset();
    _error = QStringLiteral("暂时无法读取邀请奖励，请稍后重试。");
  }
  _isLoading = false;
  _render();
  // Announced from here and not from _render, which also runs on a language change and would
  // repeat the line.
  if (_error) announce(this, errorText());
}

void ReferralScreen::_copy(const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(text);
  // The clipboard may belong to another program that refused the text.
  const bool copied = clipboard->text() == text;
  SnackBarHost::of(this)->showSnackBar(
      SnackBar(copied ? i18n::tr(QStringLiteral("已复制"))
                      : i18n::tr(QStringLiteral("复制失败，请长按邀请码复制。"))));
}

void ReferralScreen::_render() {
  setBusy(_refresh, _isLoading);
  // The order of the tests matters. A first load or a retry has no summary and gets the ring; a
  // reload with one falls through to the list. The error is tested before the missing summary,
  // because a failed load leaves both and would otherwise show the blank page.
  if (_isLoading && !_summary) {
    _body->setCurrentIndex(0);
  } else if (_error) {
    _errorLabel->setText(errorText());
    _body->setCurrentWidget(_errorPanel);
  } else if (!_summary || _list == nullptr) {
    _body->setCurrentWidget(_nothing);
  } else {
    _body->setCurrentWidget(_list);
  }
}

void ReferralScreen::_buildSummary(const ReferralSummary& summary) {
  // A copy button that had the keyboard hands it to the one now in its place.
  const KeyboardKeptThrough keyboard(_body);
  // The pull that started this load may have come from this very list, so it is taken out and
  // hidden now but deleted only from the event loop.
  if (_list != nullptr) {
    _body->removeWidget(_list);
    _list->hide();
    _list->deleteLater();
  }
  _list = new PullToRefreshArea(_body);
  _list->setWidgetResizable(true);
  _list->setFrameShape(QFrame::NoFrame);
  // Left unfilled so that whatever is painted behind the list, such as the backdrop, stays
  // visible.
  _list->viewport()->setAutoFillBackground(false);
  connect(_list, &PullToRefreshArea::refreshRequested, this, [this] { _load(); });
  auto* content = new QWidget(_list);
  auto* outer = new QHBoxLayout(content);
  outer->setContentsMargins(16, 8, 16, 24);
  auto* card = new PaperCard(content);
  card->setMaximumWidth(kCardWidth);
  QVBoxLayout* column = card->column();
  column->setSpacing(10);

  column->addWidget(makeLabel(i18n::tr(QStringLiteral("邀好友，同启程")), TextRole::headlineSmall,
                              inkColors().ink, card));
  column->addWidget(makeLabel(
      i18n::tr(
          QStringLiteral("好友填写邀请码并完成注册后，你获赠 {0} 天，好友额外获赠 {1} 天。"),
          {QVariant::fromValue(summary.inviterDays), QVariant::fromValue(summary.inviteeDays)}),
      TextRole::bodyMedium, appColors().onSurfaceVariant, card));

  auto* codeRow = new QHBoxLayout();
  auto* code = makeLabel(summary.code, TextRole::headlineMedium, appColors().primary, card);
  code->setWordWrap(false);
  // Selectable text leaves a way to copy the code by hand when the clipboard refuses it.
  code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  codeRow->addWidget(code);
  _copyCode = new QToolButton(card);
  _copyCode->setAutoRaise(true);
  _copyCode->setFont(iconFont(22));
  _copyCode->setText(iconText(icons::contentCopy));
  _copyCode->setCursor(Qt::PointingHandCursor);
  _copyCode->setToolTip(i18n::tr(QStringLiteral("复制邀请码")));
  _copyCode->setAccessibleName(_copyCode->toolTip());
  // The handler outlives this call and its summary reference, so it keeps its own copy of the
  // code.
  const QString codeText = summary.code;
  connect(_copyCode, &QToolButton::clicked, this, [this, codeText] { _copy(codeText); });
  codeRow->addWidget(_copyCode);
  codeRow->addStretch(1);
  column->addLayout(codeRow);

  _copyInvitation = new QPushButton(i18n::tr(QStringLiteral("复制邀请说明")), card);
  styleButton(*_copyInvitation, ButtonVariant::outlined);
  _copyInvitation->setIcon(iconGlyph(icons::contentCopy, appColors().primary, 18));
  _copyInvitation->setAccessibleName(_copyInvitation->text());
  connect(_copyInvitation, &QPushButton::clicked, this, [this] { _copy(invitationText()); });
  column->addWidget(_copyInvitation, 0, Qt::AlignLeft);

  auto* counters = new QWidget(card);
  auto* wrap = new WrapLayout(8, 8, counters);
  wrap->setContentsMargins(0, 4, 0, 4);
  // int64_t is long on some platforms, a type QVariant has no constructor for, so the value is
  // wrapped explicitly.
  const auto count = [](int64_t value) { return QVariant::fromValue(value); };
  for (const QString& text :
       {i18n::tr(QStringLiteral("待达标 {0} 人"), {count(summary.pending)}),
        i18n::tr(QStringLiteral("已达标 {0} 人"), {count(summary.qualified)}),
        i18n::tr(QStringLiteral("已奖励 {0} 人"), {count(summary.rewarded)}),
        i18n::tr(QStringLiteral("累计获赠 {0} 天"), {count(summary.totalDays)})}) {
    wrap->addWidget(new BadgeLabel(text, counterStyle(), counters));
  }
  column->addWidget(counters);
  column->addWidget(makeLabel(i18n::tr(QStringLiteral("本月邀请奖励 {0} / {1} 天"),
                                       {count(summary.monthlyDays), count(summary.monthlyLimit)}),
                              TextRole::titleMedium, inkColors().ink, card));
  column->addWidget(
      makeLabel(i18n::tr(QStringLiteral(
                    "按北京时间自然月计算。超出上限的邀请不补发，好友奖励不受邀请人上限影响。仅一级"
                    "邀请，不可自邀、提现或转赠；同一安装设备仅可参与一次受邀注册。奖励只延长现有套"
                    "餐，不重置流量、不增加设备数；封禁账户不获奖，无套餐账户无法获得时长。")),
                TextRole::bodySmall, appColors().onSurfaceVariant, card));

  column->addSpacing(6);
  column->addWidget(makeLabel(i18n::tr(QStringLiteral("奖励明细（最近 100 条）")),
                              TextRole::titleMedium, inkColors().ink, card));
  // Counted anew for each build; without the reset, 2 rows followed by a reload with 1 would
  // report 3.
  _rewardRows = 0;
  if (summary.rewards.isEmpty()) {
    column->addWidget(makeLabel(i18n::tr(QStringLiteral("暂无奖励记录")), TextRole::bodyMedium,
                                appColors().onSurfaceVariant, card));
  }
  // Every record the server sent, however many.
  for (const ReferralReward& reward : summary.rewards) {
    auto* divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(
        QStringLiteral("background: %1; border: none;").arg(cssColor(appColors().outlineVariant)));
    column->addWidget(divider);
    auto* record = new QVBoxLayout();
    record->setSpacing(2);
    const QString role = reward.isInviter() ? i18n::tr(QStringLiteral("邀请好友"))
                                            : i18n::tr(QStringLiteral("受邀首付"));
    record->addWidget(
        makeLabel(i18n::tr(QStringLiteral("{0} · {1}"), {role, statusText(reward.status)}),
                  TextRole::bodyLarge, inkColors().ink, card));
    // Zero or negative days drop the prefix: 3 days put "+3 天 · " before the date, 0 days leave
    // the date alone.
    const QString days =
        reward.days >= 1 ? i18n::tr(QStringLiteral("+{0} 天 · "), {count(reward.days)}) : QString();
    record->addWidget(
        makeLabel(i18n::tr(QStringLiteral("{0}{1}"), {days, rewardDate(reward.createdAt)}),
                  TextRole::bodyMedium, appColors().onSurfaceVariant, card));
    if (reward.newExpiry) {
      record->addWidget(
          makeLabel(i18n::tr(QStringLiteral("发放后到期：{0}"), {rewardDate(*reward.newExpiry)}),
                    TextRole::bodySmall, appColors().outline, card));
    }
    column->addLayout(record);
    ++_rewardRows;
  }

  outer->addStretch(1);
  // The card gets 100 of 102 parts until it meets its maximum, and the stretches share the rest.
  // With 1020 pixels between the margins, its share of 1000 is cut to 620, leaving 200 on each
  // side.
  outer->addWidget(card, 100, Qt::AlignTop);
  outer->addStretch(1);
  _list->setWidget(content);
  // Must follow setWidget, which turns the fill on by itself.
  content->setAutoFillBackground(false);
  _body->addWidget(_list);
}

// Covers the widgets made once in the constructor. Texts inside the summary come from
// _buildSummary and the error line from _render.
void ReferralScreen::_retranslate() {
  _topBar->setTitle(i18n::tr(QStringLiteral("邀请有奖")));
  _refresh->setToolTip(i18n::tr(QStringLiteral("刷新奖励")));
  _refresh->setAccessibleName(_refresh->toolTip());
  _retry->setText(i18n::tr(QStringLiteral("重试")));
  _retry->setAccessibleName(_retry->text());
}

}  // namespace ferrowyn::ui
