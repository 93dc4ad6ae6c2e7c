/*
 * Stacks the landscape and a content column, and turns the inputs and the loaded country list into
 * what the top bar, hint, orb and footer show. New inputs, a finished load and a language change
 * all end in _render(), which sets these parts anew from _inputs and _countries. refresh() is a
 * coroutine that may outlive the page or be overtaken by a later load, so it checks for both
 * before it touches a member. Taps leave through _actions, where an empty callback is skipped.
 */
#include "ui/features/home/presentation/home_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/features/countries/presentation/pull_to_refresh.h"
#include "ui/features/home/presentation/home_footer_bar.h"
#include "ui/features/home/presentation/home_screen_texts.h"
#include "ui/features/home/presentation/home_top_bar.h"
#include "ui/features/vpn/presentation/widgets/connect_orb.h"
#include "ui/shared/background/shanshui_background.h"
#include "ui/shared/theme/color_scheme.h"
#include "ui/shared/theme/type_scale.h"

namespace ferrowyn::ui {

HomeScreen::HomeScreen(CountriesRepository& countries, Ticker& ticker, Clock& clock,
                       Actions actions, HomeScreenInputs inputs, QWidget* parent)
    : QWidget(parent),
      _repository(&countries),
      _clock(clock),
      _actions(std::move(actions)),
      _inputs(std::move(inputs)) {
  // Created before _content, so as the earlier sibling it lies beneath it. Neither is in a layout;
  // resizeEvent() gives both the page's full size.
  _background = new ShanshuiBackground(ticker, _inputs.tunnelState == TunnelState::connected, this);
  _content = new QWidget(this);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  _topBar = new HomeTopBar([this] {
    if (_actions.onOpenAccount) _actions.onOpenAccount();
  });
  column->addWidget(_topBar);

  _hint = new QLabel;
  _hint->setObjectName("nextRegionHint");
  // Plain text keeps a region code from the loaded list from being read as markup.
  _hint->setTextFormat(Qt::PlainText);
  _hint->setAlignment(Qt::AlignCenter);
  _hint->setAttribute(Qt::WA_StyledBackground);
  const ColorScheme& colors = appColors();
  _hint->setStyleSheet(
      QStringLiteral("#nextRegionHint { background: rgba(255,255,255,170);"
                     " color: %1; border: 1px solid %2; border-radius: 14px;"
                     " padding: 5px 14px; }")
          .arg(cssColor(colors.onSurfaceVariant), cssColor(colors.outlineVariant)));
  auto* hintRow = new QHBoxLayout;
  hintRow->setContentsMargins(24, 4, 24, 0);
  hintRow->addStretch();
  hintRow->addWidget(_hint);
  hintRow->addStretch();
  column->addLayout(hintRow);

  _orb = new ConnectOrb(ticker, _inputs.tunnelState);
  // Once the orb has seen the landscape beneath it, it lays that part itself and the window no
  // longer paints it for the orb's frames: it looks again whenever the landscape changes there.
  // It also comes while the page goes (its children are hidden then): the lambda touches only
  // widgets that are still whole at that point, not the page's own members.
  connect(_background, &ShanshuiBackground::pictureChanged, _orb,
          [page = static_cast<QWidget*>(this), orb = _orb,
           background = _background](const QRegion& area) {
            // The reported area is in the landscape's coordinates, so it and the orb's rectangle
            // are both brought into the page's before they are compared.
            const QRect beneathOrb(orb->mapTo(page, QPoint(0, 0)), orb->size());
            if (area.translated(background->pos()).intersects(beneathOrb)) orb->lookBeneathAgain();
          });
  column->addStretch(1);
  column->addWidget(_orb, 0, Qt::AlignCenter);
  column->addStretch(1);

  _footer = new HomeFooterBar([this] {
    if (_actions.onRenew) _actions.onRenew();
  });
  column->addWidget(_footer);

  new PullToRefresh(this, [this] { refresh(); });
  // Shows the loading title before the list arrives. The task of the refresh() below is dropped on
  // purpose: a QCoro task starts at once and runs on without its handle.
  _render();
  refresh();
}

// Replaces the whole set: a field the caller leaves out goes back to its default, not to its
// former value.
void HomeScreen::setInputs(HomeScreenInputs inputs) {
  _inputs = std::move(inputs);
  _render();
}

void HomeScreen::setRepository(CountriesRepository& countries) {
  // Compared by address. With another object the old list stays on show until the new one arrives,
  // and a load still running on the old repository is discarded by its generation.
  if (&countries == _repository) return;
  _repository = &countries;
  refresh();
}

QCoro::Task<void> HomeScreen::refresh() {
  QPointer<HomeScreen> self(this);
  const int generation = ++_loadGeneration;
  std::optional<std::vector<CountrySummary>> loaded;
  try {
    loaded = co_await _repository->listCountriesSafe();
  } catch (...) {
    // The repository went away with the page's owner; nothing is shown.
  }
  // self comes first, since _loadGeneration can't be read once the page is gone. With loads 1 and
  // 2 running, the answer to 1 is dropped even if it arrives last. A load that threw leaves
  // _countries as it was.
  if (!self || generation != _loadGeneration || !loaded) co_return;
  _countries = std::move(*loaded);
  _render();
}

std::optional<CountrySummary> HomeScreen::selectedCountry() const {
  // Before the first load the list counts as empty, so no country is selected.
  return home::selectedCountry(_countries.value_or(std::vector<CountrySummary>{}),
                               _inputs.preferredRegionCode);
}

QString HomeScreen::regionTitle() const {
  return home::regionTitle(_inputs, selectedCountry(), isLoading());
}

std::optional<QString> HomeScreen::hint() const {
  return home::nextRegionHint(_inputs, selectedCountry());
}

void HomeScreen::_tapOrb() {
  // Looks at the inputs and the list as they are at the tap, not as they were when _render() set
  // the action.
  if (_inputs.preparing || !_countries || _countries->empty()) return;
  const std::optional<CountrySummary> country = selectedCountry();
  if (country && _actions.onCountrySelected) _actions.onCountrySelected(*country);
}

void HomeScreen::_render() {
  const std::optional<CountrySummary> selected = selectedCountry();
  _topBar->setRegionTitle(regionTitle());
  const std::optional<QString> hintText = hint();
  _hint->setVisible(hintText.has_value());
  _hint->setText(hintText.value_or(QString()));
  _hint->setFont(textFont(TextRole::bodySmall));

  _orb->setTunnelState(_inputs.tunnelState);
  _orb->setReconnecting(_inputs.reconnecting);
  const bool tappable = selected && !_inputs.preparing && !_inputs.busy;
  // An empty TapAction takes the tap away. The tunnel state plays no part in this choice; the orb
  // gets it separately above.
  _orb->setTapAction(tappable ? ConnectOrb::TapAction([this] { _tapOrb(); })
                              : ConnectOrb::TapAction());
  _background->setActive(_inputs.tunnelState == TunnelState::connected);
  // The expiry is measured against the clock only here, so the days left move on with the next
  // _render(), not by themselves.
  _footer->setSubscription(home::subscriptionInfo(_inputs.membershipExpiry, _clock.nowUtc()));
}

void HomeScreen::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    _topBar->retranslate();
    _footer->retranslate();
    // The title, hint and membership line are translated while they are built, so they have to be
    // built again.
    _render();
    _orb->update();
  }
  QWidget::changeEvent(event);
}

void HomeScreen::resizeEvent(QResizeEvent* event) {
  _background->setGeometry(rect());
  _content->setGeometry(rect());
  QWidget::resizeEvent(event);
}

}  // namespace ferrowyn::ui
