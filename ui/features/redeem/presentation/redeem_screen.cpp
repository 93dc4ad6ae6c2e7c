/*
 * Builds the redeem page: a top bar over a scrolling column with a free-week panel and a voucher
 * panel. A press or Return goes through a busy check to the callback given by the owner, and the
 * page itself sends nothing. The owner reports a running request through setBusy, and _syncBusy
 * turns that flag into what the buttons show. Texts are set in _retranslate, which runs once at
 * the end of construction and again on each language change.
 */
#include "ui/features/redeem/presentation/redeem_screen.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/core/localization/app_language.h"
#include "ui/core/localization/translate.h"
#include "ui/shared/keyboard/busy_control.h"
#include "ui/shared/overlay/snack_bar.h"
#include "ui/shared/overlay/snack_bar_host.h"
#include "ui/shared/shell/ink_top_bar.h"
#include "ui/shared/theme/app_theme.h"
#include "ui/shared/theme/color_scheme.h"
#include "ui/shared/theme/icons.h"
#include "ui/shared/theme/type_scale.h"
#include "ui/shared/widgets/paper_card.h"
#include "ui/shared/widgets/progress_ring.h"
#include "ui/shared/widgets/see_through_scroll_area.h"

namespace ferrowyn::ui {
namespace {

constexpr int kPanelWidth = 520;

// The page's rounded, translucent card: kPanelWidth wide where the window has room, narrower
// with the window.
class InkPanel : public QWidget {
 public:
  explicit InkPanel(QWidget* parent) : QWidget(parent) {
    setMaximumWidth(kPanelWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 24);
    column->setSpacing(12);
  }
  // The cast holds because the constructor installs a QVBoxLayout; replacing the panel's layout
  // with another kind would break it.
  QVBoxLayout* column() const { return static_cast<QVBoxLayout*>(layout()); }

 protected:
  void paintEvent(QPaintEvent*) override { paintPaperCard(*this, 20, 228); }
};

// Centres the panel in the column. Stretches rather than an alignment: an aligned panel would be
// given the height its text needs at the column's width, not at its own.
void addCentred(QVBoxLayout* column, InkPanel* panel) {
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  // The weight of 100 against 1 and 1 gives the panel nearly the whole row until it reaches its
  // maximum width. In a row 1232 wide it stops at 520 and the side stretches share the other 712.
  row->addWidget(panel, 100);
  row->addStretch(1);
  column->addLayout(row);
}

// An icon in the colour given and a bold title; returns the title label.
QLabel* addPanelTitle(InkPanel* panel, char32_t icon, QColor color) {
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  auto* glyph = new QLabel(iconText(icon), panel);
  glyph->setFont(iconFont(22));
  QPalette palette = glyph->palette();
  palette.setColor(QPalette::WindowText, color);
  glyph->setPalette(palette);
  row->addWidget(glyph);
  auto* title = new QLabel(panel);
  title->setTextFormat(Qt::PlainText);
  QFont font = textFont(TextRole::titleMedium);
  font.setWeight(QFont::Bold);
  title->setFont(font);
  palette = title->palette();
  palette.setColor(QPalette::WindowText, inkColors().ink);
  title->setPalette(palette);
  row->addWidget(title, 1);
  // The row was made without a parent; adding it here hands it to the panel's column.
  panel->column()->addLayout(row);
  return title;
}

}  // namespace

RedeemScreen::RedeemScreen(std::function<QCoro::Task<void>()> onClaimFreeWeek,
                           std::function<QCoro::Task<void>(QString)> onApplyCode,
                           std::function<void()> onBack, AppLanguage& language, Ticker* ticker,
                           QWidget* parent)
    : QWidget(parent),
      _onClaimFreeWeek(std::move(onClaimFreeWeek)),
      _onApplyCode(std::move(onApplyCode)),
      _language(language) {
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  _topBar = new InkTopBar(QString(), std::move(onBack), this);
  page->addWidget(_topBar);

  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 16, 24, 24);
  column->setSpacing(18);

  auto* free = new InkPanel(content);
  _freeTitle = addPanelTitle(free, icons::cardGiftcard, appColors().tertiary);
  _freeText = new QLabel(free);
  _freeText->setTextFormat(Qt::PlainText);
  _freeText->setWordWrap(true);
  _freeText->setFont(textFont(TextRole::bodyMedium));
  free->column()->addWidget(_freeText);
  _freeWeek = new QPushButton(free);
  styleButton(*_freeWeek, ButtonVariant::filled);
  _freeWeek->setMinimumHeight(44);
  // A layout on the button itself keeps the ring centred in it at any width.
  auto* freeInside = new QHBoxLayout(_freeWeek);
  freeInside->setContentsMargins(0, 0, 0, 0);
  _freeProgress = new ProgressRing(ticker, 20, _freeWeek);
  _freeProgress->setColor(appColors().primary);  // on the busy button's grey
  _freeProgress->hide();
  freeInside->addWidget(_freeProgress, 0, Qt::AlignCenter);
  connect(_freeWeek, &QPushButton::clicked, this, [this] {
    // The button stays enabled while busy, so the flag has to be checked here. The returned task
    // is dropped: a QCoro coroutine starts at once and runs on without it, and the page learns of
    // the request only through setBusy.
    if (!_busy && _onClaimFreeWeek) _onClaimFreeWeek();
  });
  free->column()->addWidget(_freeWeek);
  addCentred(column, free);

  auto* voucher = new InkPanel(content);
  _codeTitle = addPanelTitle(voucher, icons::ticket, appColors().primary);
  _code = new QLineEdit(voucher);
  // Only a hint to on-screen keyboards and input methods; the typed letters keep their case.
  _code->setInputMethodHints(Qt::ImhPreferUppercase);
  _code->setMinimumHeight(44);
  _code->addAction(iconGlyph(icons::ticket, appColors().onSurfaceVariant),
                   QLineEdit::LeadingPosition);
  // Return in the field and a click on the button share one slot, so both get the same busy and
  // blank checks.
  connect(_code, &QLineEdit::returnPressed, this, &RedeemScreen::_applyCode);
  voucher->column()->addWidget(_code);
  _apply = new QPushButton(voucher);
  styleButton(*_apply, ButtonVariant::outlined);
  _apply->setMinimumHeight(44);
  connect(_apply, &QPushButton::clicked, this, &RedeemScreen::_applyCode);
  voucher->column()->addWidget(_apply);
  addCentred(column, voucher);
  column->addStretch(1);
  page->addWidget(seeThroughScrollArea(content, this), 1);

  connect(&_language, &AppLanguage::changed, this, &RedeemScreen::_retranslate);
  // Must come after all widgets exist, since it writes to them. It also gives the buttons their
  // first state through _syncBusy.
  _retranslate();
}

void RedeemScreen::setBusy(bool busy) {
  _busy = busy;
  _syncBusy();
}

// Derives both buttons and the ring from _busy and the two callbacks, so it can be called again at
// any time. An empty callback disables its button whether or not a request runs.
void RedeemScreen::_syncBusy() {
  // A button without its action shows disabled; while a request runs both stay busy, so the
  // keyboard stays on the one pressed.
  _freeWeek->setEnabled(static_cast<bool>(_onClaimFreeWeek));
  _apply->setEnabled(static_cast<bool>(_onApplyCode));
  // The ui:: is needed: inside the class, plain setBusy would find the member function and hide
  // the free one.
  ui::setBusy(_freeWeek, _busy);
  ui::setBusy(_apply, _busy);
  _freeProgress->setVisible(_busy);
  // The free-week button shows the ring in place of its label; the voucher button keeps its.
  _freeWeek->setText(_busy ? QString() : i18n::tr(QStringLiteral("免费领取一周体验")));
}

void RedeemScreen::_applyCode() {
  // The code field stays usable during a request, so Return can still arrive here.
  if (_busy) return;
  // Only the ends are trimmed, and only in the copy that is sent: "  ab-12Cd " goes out as
  // "ab-12Cd" while the field keeps its text.
  const QString code = _code->text().trimmed();
  if (code.isEmpty()) {
    // The host is used at once, so the page has to sit where SnackBarHost::of can find one.
    SnackBarHost::of(this)->showSnackBar(SnackBar(i18n::tr(QStringLiteral("请输入兑换券码"))));
    return;
  }
  if (_onApplyCode) _onApplyCode(code);
}

void RedeemScreen::_retranslate() {
  _topBar->setTitle(i18n::tr(QStringLiteral("兑换券")));
  _freeTitle->setText(i18n::tr(QStringLiteral("免费体验")));
  _freeText->setText(
      i18n::tr(QStringLiteral("新用户可免费领取一周体验兑换券，领取后自动增加 7 天有效期。")));
  // Set apart from the label, which is blank while busy, so that screen readers still have a name
  // for the button.
  _freeWeek->setAccessibleName(i18n::tr(QStringLiteral("免费领取一周体验")));
  _codeTitle->setText(i18n::tr(QStringLiteral("兑换券码")));
  _code->setPlaceholderText(i18n::tr(QStringLiteral("输入兑换券码")));
  _code->setAccessibleName(_code->placeholderText());
  _apply->setText(i18n::tr(QStringLiteral("立即兑换")));
  _apply->setAccessibleName(_apply->text());
  // The free-week label is left to _syncBusy; setting it here would put the text beside the ring
  // when the language changes during a request.
  _syncBusy();
}

}  // namespace ferrowyn::ui
