/*
 * Loads the subscription plans from a repository and shows them as a scrolling column of clickable
 * cards. reload() starts a numbered request, _load() awaits the answer and stores either plans or
 * an error, and _render() picks the matching page of a stacked widget: spinner, message with
 * retry, or card list. A language switch goes through _retranslate() and _render() again without a
 * new request. Each card hands its plan to the subscribe callback.
 */
#include "ui/features/subscriptions/presentation/subscription_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringList>
#include <QVBoxLayout>

#include "ui/core/errors/app_exception.h"
#include "ui/core/localization/app_language.h"
#include "ui/core/localization/translate.h"
#include "ui/features/subscriptions/data/subscription_repository.h"
#include "ui/features/subscriptions/presentation/plan_card_texts.h"
#include "ui/shared/shell/ink_top_bar.h"
#include "ui/shared/theme/app_theme.h"
#include "ui/shared/theme/color_scheme.h"
#include "ui/shared/theme/icons.h"
#include "ui/shared/theme/type_scale.h"
#include "ui/shared/widgets/badge_label.h"
#include "ui/shared/widgets/progress_ring.h"
#include "ui/shared/widgets/text_label.h"

namespace ferrowyn::ui {
namespace {

constexpr int kContentWidth = 560;

QLabel* label(const QString& text, TextRole role, QColor color, QWidget* parent) {
  return textLabel(text, role, color, parent);
}

// One plan: the whole card is one button to pointer, keyboard and accessibility alike.
class PlanCard : public QPushButton {
 public:
  PlanCard(const SubscriptionPlan& plan, QWidget* parent) : QPushButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    setMinimumHeight(104);
    // As high as its texts need at its width (a button's own height is fixed).
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // In the band that shows the plan's own name, the name is server data and not a translation
    // key, so it bypasses tr() for both title and tagline.
    const bool ownName = plan_card_texts::showsPlanName(plan);
    const QString shownTitle = ownName ? plan.name : i18n::tr(plan_card_texts::planTitle(plan));
    const QString poem = ownName ? plan.name : i18n::tr(plan_card_texts::planPoem(plan));
    const QString price = QStringLiteral("USDT ") + plan_card_texts::formatPrice(plan.priceCents);
    const QString daily = i18n::tr(QStringLiteral("折合 USDT {0}/天"),
                                   {plan_card_texts::formatDailyPrice(plan.priceCents,
                                                                      plan.durationDays)});
    const auto bonus = plan_card_texts::bonusLabel(plan);
    const QString bonusText = bonus ? i18n::tr(*bonus) : QString();
    // The labels inside the card are separate widgets, so the button itself has to carry their
    // content for accessibility: title and price as its name, then tagline, bonus (if there is
    // one) and daily price as description, one per line.
    setAccessibleName(shownTitle + QStringLiteral(" · ") + price);
    QStringList description{poem};
    if (bonus) description.append(bonusText);
    description.append(daily);
    setAccessibleDescription(description.join(QLatin1Char('\n')));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(22, 16, 20, 16);
    auto* left = new QVBoxLayout();
    left->setSpacing(4);
    auto* titleLabel = label(shownTitle, TextRole::titleLarge, inkColors().ink, this);
    // A plan's own name from the server can be long.
    titleLabel->setWordWrap(true);
    left->addWidget(titleLabel);
    auto* poemLabel = label(poem, TextRole::bodyMedium, appColors().onSurfaceVariant, this);
    // In a narrow window the tagline takes a second line rather than push the price away.
    poemLabel->setWordWrap(true);
    left->addWidget(poemLabel);
    if (bonus) {
      left->addSpacing(4);
      left->addWidget(new BadgeLabel(bonusText, BadgeLabel::sealed(inkColors().cinnabar), this),
                      0, Qt::AlignLeft);
    }
    left->addStretch(1);
    // Stretch 1 here against 0 for the price column gives spare width to the title and tagline,
    // which can wrap; the price labels do not wrap.
    row->addLayout(left, 1);

    auto* right = new QVBoxLayout();
    right->setSpacing(2);
    auto* priceLabel = label(price, TextRole::titleLarge, appColors().primary, this);
    priceLabel->setAlignment(Qt::AlignRight);
    right->addWidget(priceLabel);
    auto* dailyLabel = label(daily, TextRole::bodySmall, appColors().onSurfaceVariant, this);
    dailyLabel->setAlignment(Qt::AlignRight);
    right->addWidget(dailyLabel);
    right->addStretch(1);
    auto* hint = new QHBoxLayout();
    hint->addStretch(1);
    hint->addWidget(
        label(i18n::tr(QStringLiteral("登舟")), TextRole::labelLarge, inkColors().ink, this));
    auto* chevron =
        label(iconText(icons::chevronRight), TextRole::labelLarge, inkColors().ink, this);
    chevron->setFont(iconFont(20));
    hint->addWidget(chevron);
    right->addLayout(hint);
    row->addLayout(right);
    // Pointer events fall through the labels to the card, so a press on the text is a press on the
    // button. This runs last because findChildren() finds just the labels that exist by then.
    for (QLabel* child : findChildren<QLabel*>()) {
      child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
  }

 protected:
  // Replaces the button's own drawing completely, so hover and keyboard focus have to be shown
  // here: hover makes the fill more opaque, focus gives a thicker border in the primary colour.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill(0xFB, 0xFA, 0xF5, underMouse() ? 245 : 225);
    painter.setBrush(fill);
    QColor edge = appColors().outlineVariant;
    if (hasKeyboardFocus(*this)) edge = appColors().primary;
    painter.setPen(QPen(edge, hasKeyboardFocus(*this) ? 2.0 : 1.0));
    // The inset of 1 px leaves room for the outer half of the 2 px focus border, which would
    // otherwise be clipped at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 18, 18);
  }
};

}  // namespace

SubscriptionScreen::SubscriptionScreen(SubscriptionRepository& repository, OnSubscribe onSubscribe,
                                       std::function<void()> onBack,
                                       std::function<void()> onShowOrders, AppLanguage& language,
                                       Ticker* ticker, QWidget* parent)
    : QWidget(parent),
      _repository(&repository),
      _onSubscribe(std::move(onSubscribe)),
      _onBack(std::move(onBack)),
      _onShowOrders(std::move(onShowOrders)),
      _language(language) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _topBar = new InkTopBar(QString(), _onBack, this);
  column->addWidget(_topBar);

  _orders = new QPushButton(this);
  styleButton(*_orders, ButtonVariant::text);
  connect(_orders, &QPushButton::clicked, this, [this] {
    if (_onShowOrders) _onShowOrders();
  });
  // Without an order list to open the link shows disabled.
  _orders->setEnabled(static_cast<bool>(_onShowOrders));
  column->addWidget(_orders, 0, Qt::AlignHCenter);

  _body = new QStackedWidget(this);
  auto* progressPage = new QWidget(_body);
  auto* progressLayout = new QVBoxLayout(progressPage);
  _progress = new ProgressRing(ticker, 36, progressPage);
  progressLayout->addWidget(_progress, 0, Qt::AlignCenter);
  // The spinner page must be added first, since _render() selects it by index 0.
  _body->addWidget(progressPage);

  _errorPanel = new QWidget(_body);
  auto* errorLayout = new QVBoxLayout(_errorPanel);
  errorLayout->addStretch(1);
  _errorLabel = label(QString(), TextRole::bodyLarge, inkColors().ink, _errorPanel);
  _errorLabel->setAlignment(Qt::AlignCenter);
  _errorLabel->setWordWrap(true);
  errorLayout->addWidget(_errorLabel);
  _retry = new QPushButton(_errorPanel);
  styleButton(*_retry, ButtonVariant::filled);
  connect(_retry, &QPushButton::clicked, this, &SubscriptionScreen::reload);
  errorLayout->addSpacing(12);
  errorLayout->addWidget(_retry, 0, Qt::AlignHCenter);
  errorLayout->addStretch(1);
  _body->addWidget(_errorPanel);
  column->addWidget(_body, 1);

  // Cards translate their texts when they are built, so _render() rebuilds the list from _plans. A
  // switch during a load takes effect on the page body when the answer is rendered.
  connect(&_language, &AppLanguage::changed, this, [this] {
    _retranslate();
    _render();
  });
  // These two calls stay last: they use the bar, buttons and stack created above, and a load that
  // finishes without suspending renders before the constructor returns.
  _retranslate();
  reload();
}

// The repository is held by pointer and not owned. Passing the current one again does nothing, so
// a caller may repeat the call without causing a request; a different one makes the running
// request's answer stale through reload().
void SubscriptionScreen::setRepository(SubscriptionRepository& repository) {
  if (&repository == _repository) return;
  _repository = &repository;
  reload();
}

// Raising _generation disowns whatever request is still running; it is not cancelled, but its
// answer will be ignored. _plans is left alone so that a list on show survives until the new
// answer.
void SubscriptionScreen::reload() {
  const int generation = ++_generation;
  _loading = true;
  _error.reset();
  _render();
  _load(generation);
}

QCoro::Task<void> SubscriptionScreen::_load(int generation) {
  // The widget may be destroyed while the request is awaited; the QPointer then becomes null and
  // tells the resumed coroutine not to touch any member.
  QPointer<SubscriptionScreen> self(this);
  std::optional<QList<SubscriptionPlan>> plans;
  std::optional<QString> error;
  try {
    plans = co_await _repository->listPlans();
  } catch (const AppException& e) {
    // Nothing is thrown out of this coroutine: a failure becomes a text, kept untranslated so that
    // errorText() can translate it again after a language switch.
    error = e.message();
  } catch (...) {
    error = QStringLiteral("加载会员套餐失败");
  }
  // self is tested first because reading _generation needs a living widget. Example: request 1
  // answers after reload() has started request 2; 1 != 2, so it leaves without clearing _loading,
  // which now belongs to request 2.
  if (!self || generation != _generation) co_return;
  _loading = false;
  if (plans) {
    _plans = std::move(plans);
  } else {
    // A failed reload also drops the earlier list, so the error page replaces it and the next
    // retry shows the spinner.
    _plans.reset();
    _error = error;
  }
  _render();
}

// An error takes precedence over the empty-list text. During a reload of an empty list that text
// is still returned, in step with the page, which keeps showing it.
QString SubscriptionScreen::errorText() const {
  if (_error) return i18n::tr(*_error);
  if (_plans && _plans->isEmpty()) return i18n::tr(QStringLiteral("暂无可用会员套餐"));
  return QString();
}

void SubscriptionScreen::_retranslate() {
  _topBar->setTitle(i18n::tr(QStringLiteral("选择会员")));
  _orders->setText(i18n::tr(QStringLiteral("我的订单 · 继续付款")));
  _orders->setAccessibleName(_orders->text());
  _retry->setText(i18n::tr(QStringLiteral("重试")));
  _retry->setAccessibleName(_retry->text());
}

void SubscriptionScreen::_render() {
  if (_loading) {
    // A list already shown, also an empty one, stays until the answer arrives.
    if (!_plans) _body->setCurrentIndex(0);
    return;
  }
  if (_error || !_plans || _plans->isEmpty()) {
    _errorLabel->setText(errorText());
    _body->setCurrentWidget(_errorPanel);
    return;
  }
  // removeWidget() takes the old list out of the stack without deleting it. deleteLater()
  // postpones the deletion to the event loop, so an event handler still running in one of its
  // cards can finish first.
  if (_listHolder != nullptr) {
    _body->removeWidget(_listHolder);
    _listHolder->deleteLater();
  }
  _listHolder = _planList(*_plans);
  _body->addWidget(_listHolder);
  _body->setCurrentWidget(_listHolder);
}

// Builds a new list on each call, parented to _body; _render() adds it to the stack and disposes
// of the previous one.
QWidget* SubscriptionScreen::_planList(const QList<SubscriptionPlan>& plans) {
  auto* scroll = new QScrollArea(_body);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);  // no Tab stop without a mark
  scroll->setAttribute(Qt::WA_TranslucentBackground);
  scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget(scroll);
  content->setAutoFillBackground(false);
  auto* outer = new QHBoxLayout(content);
  // A column up to kContentWidth wide that narrows with the window.
  auto* holder = new QWidget(content);
  holder->setMaximumWidth(kContentWidth);
  outer->addStretch(1);
  // With stretches 1, 100 and 1 the column takes nearly all the width until it reaches its
  // maximum; beyond that the two sides share the rest equally and keep it centred.
  outer->addWidget(holder, 100);
  outer->addStretch(1);
  auto* column = new QVBoxLayout(holder);
  column->setSpacing(14);
  column->setContentsMargins(0, 8, 0, 24);
  auto* heading = label(i18n::tr(QStringLiteral("择期而行")), TextRole::headlineSmall,
                        inkColors().ink, holder);
  heading->setAlignment(Qt::AlignHCenter);
  heading->setWordWrap(true);
  column->addWidget(heading);
  auto* line = label(i18n::tr(QStringLiteral("选一程山水，澜帆随你远行。")), TextRole::bodyMedium,
                     appColors().onSurfaceVariant, holder);
  line->setAlignment(Qt::AlignHCenter);
  line->setWordWrap(true);
  column->addWidget(line);
  column->addSpacing(6);
  for (const SubscriptionPlan& plan : plans) {
    auto* card = new PlanCard(plan, holder);
    card->setEnabled(static_cast<bool>(_onSubscribe));
    // The plan is captured by value: the loop's reference points into _plans, which a later load
    // replaces.
    connect(card, &QPushButton::clicked, this, [this, plan] {
      if (_onSubscribe) _onSubscribe(plan);
    });
    column->addWidget(card);
  }
  auto* support = new QHBoxLayout();
  support->addStretch(1);
  auto* agent = label(iconText(icons::supportAgent), TextRole::bodySmall,
                      appColors().onSurfaceVariant, holder);
  agent->setFont(iconFont(18));
  support->addWidget(agent);
  support->addWidget(label(i18n::tr(QStringLiteral("支付若有疑问，可随时联系在线客服")),
                           TextRole::bodySmall, appColors().onSurfaceVariant, holder));
  support->addStretch(1);
  column->addSpacing(6);
  column->addLayout(support);
  // Takes up leftover height when the viewport is taller than the content, so the cards stay
  // together at the top.
  column->addStretch(1);
  scroll->setWidget(content);
  // setWidget() turns background filling on; the landscape behind must show through.
  content->setAutoFillBackground(false);
  return scroll;
}

}  // namespace ferrowyn::ui
