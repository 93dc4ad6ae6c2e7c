/*
 * Builds the page once and afterwards switches between three stacked states: loading, the empty
 * text and the rows. refresh() fetches the list and keeps the newest answer, setFields() replaces
 * the preferred code and the callbacks, and both lead to _render(), which turns that data into
 * rows and picks the visible state. A click on a row goes to whichever onSelected is set at that
 * moment.
 */
#include "ui/features/countries/presentation/country_selection_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/core/async/operation_cancelled.h"
#include "ui/core/localization/translate.h"
#include "ui/features/countries/presentation/country_row.h"
#include "ui/features/countries/presentation/pull_to_refresh.h"
#include "ui/shared/accessibility/announce.h"
#include "ui/shared/background/shanshui_background.h"
#include "ui/shared/shell/ink_top_bar.h"
#include "ui/shared/theme/color_scheme.h"
#include "ui/shared/theme/icons.h"
#include "ui/shared/theme/type_scale.h"
#include "ui/shared/widgets/progress_ring.h"

namespace ferrowyn::ui {
namespace {

constexpr char32_t kShield = 0xE32A;     // security
constexpr char32_t kLightning = 0xE3E7;  // flash_on
constexpr int kContentWidth = 560;

// One half of the mode strip: an icon and its text, the second half always shown chosen.
QWidget* modeSegment(char32_t icon, QLabel*& text, bool chosen) {
  const ColorScheme& colors = appColors();
  auto* segment = new QWidget;
  // The style sheet selects by this name, so the border and background stay on the segment and do
  // not spread to the labels inside it.
  segment->setObjectName(chosen ? "chosenMode" : "otherMode");
  segment->setAttribute(Qt::WA_StyledBackground);
  segment->setStyleSheet(
      chosen ? QStringLiteral("#chosenMode { background: %1; border: 1px solid %2;"
                              " border-radius: 10px; }")
                   .arg(cssColor(colors.surfaceContainerLowest), cssColor(colors.primary))
             : QStringLiteral("#otherMode { background: transparent; }"));
  auto* row = new QHBoxLayout(segment);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(6);
  row->addStretch();
  auto* glyph = new QLabel(iconText(icon));
  glyph->setFont(iconFont(18));
  text = new QLabel;
  text->setFont(textFont(TextRole::labelLarge));
  const QColor ink = chosen ? colors.primary : colors.onSurfaceVariant;
  for (QLabel* label : {glyph, text}) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ink);
    label->setPalette(palette);
    row->addWidget(label);
  }
  row->addStretch();
  return segment;
}

}  // namespace

CountrySelectionScreen::CountrySelectionScreen(CountriesRepository& countries, Ticker& ticker,
                                               Fields fields, QWidget* parent)
    : QWidget(parent), _repository(countries), _fields(std::move(fields)) {
  // Made before the content, so it lies beneath it. Neither is in a layout of the page;
  // resizeEvent() stretches both over the whole area.
  _background = new ShanshuiBackground(ticker, false, this);
  _content = new QWidget(this);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // onBack is looked up at each press, so a later setFields() takes effect without a new bar, and
  // an empty callback does nothing.
  _topBar = new InkTopBar(QString(), [this] {
    if (_fields.onBack) _fields.onBack();
  });
  column->addWidget(_topBar);

  // Everything below the bar sits in a centred column of a comfortable reading width.
  auto* body = new QWidget;
  auto* centred = new QHBoxLayout(body);
  centred->setContentsMargins(24, 8, 24, 0);
  auto* inner = new QVBoxLayout;
  inner->setSpacing(16);
  centred->addStretch();
  centred->addLayout(inner, 1);
  centred->addStretch();
  body->setMaximumWidth(QWIDGETSIZE_MAX);

  auto* strip = new QWidget;
  strip->setObjectName("modeStrip");
  strip->setAttribute(Qt::WA_StyledBackground);
  strip->setStyleSheet(QStringLiteral("#modeStrip { background: rgba(255,255,255,205);"
                                      " border: 1px solid %1; border-radius: 12px; }")
                           .arg(cssColor(appColors().outlineVariant)));
  auto* stripRow = new QHBoxLayout(strip);
  stripRow->setContentsMargins(4, 4, 4, 4);
  stripRow->setSpacing(4);
  stripRow->addWidget(modeSegment(kShield, _safeMode, false), 1);
  stripRow->addWidget(modeSegment(kLightning, _fastMode, true), 1);
  strip->setFocusPolicy(Qt::NoFocus);
  inner->addWidget(strip);

  // _render() picks the pages by index, so they must be added in this order: 0 progress, 1 empty
  // text, 2 list.
  _states = new QStackedWidget;
  _progress = new ProgressRing(&ticker, 32);
  auto* progressPage = new QWidget;
  auto* progressBox = new QVBoxLayout(progressPage);
  progressBox->addStretch();
  progressBox->addWidget(_progress, 0, Qt::AlignHCenter);
  progressBox->addStretch();
  _states->addWidget(progressPage);

  _empty = new QLabel;
  _empty->setAlignment(Qt::AlignCenter);
  _empty->setWordWrap(true);
  _empty->setFont(textFont(TextRole::bodyLarge));
  {
    QPalette palette = _empty->palette();
    palette.setColor(QPalette::WindowText, appColors().onSurfaceVariant);
    _empty->setPalette(palette);
  }
  _states->addWidget(_empty);

  _scroll = new QScrollArea;
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setFocusPolicy(Qt::NoFocus);  // no Tab stop without a mark
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The landscape shows through the list.
  _scroll->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* list = new QWidget;
  list->setAutoFillBackground(false);
  _rowsLayout = new QVBoxLayout(list);
  _rowsLayout->setContentsMargins(0, 0, 0, 24);
  _rowsLayout->setSpacing(kRowSpacing);
  _scroll->setWidget(list);
  _states->addWidget(_scroll);
  inner->addWidget(_states, 1);
  for (QWidget* w : {static_cast<QWidget*>(strip), static_cast<QWidget*>(_states)})
    w->setMaximumWidth(kContentWidth);
  column->addWidget(body, 1);

  new PullToRefresh(this, [this] { refresh(); });
  // The labels were made without text and get it here. With no list yet, _render() then shows the
  // progress page while the first load runs.
  _retranslate();
  _render();
  // A QCoro task starts at once and runs on when the returned object is dropped, so the
  // constructor need not await it.
  refresh();
}

void CountrySelectionScreen::setFields(Fields fields) {
  _fields = std::move(fields);
  _render();
}

QCoro::Task<void> CountrySelectionScreen::refresh() {
  // The page can be deleted while the load is awaited. This guard lives in the coroutine and is
  // checked before a member is touched again.
  QPointer<CountrySelectionScreen> self(this);
  // If load 1 is still pending when load 2 starts, the member becomes 2 while load 1 keeps its 1,
  // so a late answer to load 1 is dropped by the comparison below.
  const int generation = ++_loadGeneration;
  ++_pendingLoads;
  std::optional<std::vector<CountrySummary>> loaded;
  try {
    loaded = co_await _repository.listCountriesSafe();
  } catch (...) {
    // The repository went away with the page's owner; nothing is shown.
  }
  if (!self) co_return;
  // Counted down before the check for a newer load, because a replaced load must leave the count
  // too; otherwise isRefreshing() would stay true.
  --_pendingLoads;
  // A newer load replaces this one.
  if (generation != _loadGeneration || !loaded) co_return;
  // A failed load arrives here as an empty list, so it also replaces countries that were shown
  // before.
  _countries = std::move(*loaded);
  _render();
}

void CountrySelectionScreen::_render() {
  const QString preferred = _fields.preferredCode.toUpper();
  // The same list keeps its rows, so that a click, the focus and the hover survive a redraw;
  // only the check mark follows the preferred code.
  if (_countries && !_countries->empty() && _showsList(*_countries)) {
    for (CountryRow* row : _rows)
      row->setSelectedCountry(row->country().code().toUpper() == preferred);
    _states->setCurrentIndex(2);
    return;
  }
  // Deleting later lets a row that is still handling an event finish first. The layout items, the
  // closing stretch among them, are deleted separately below, and deleting an item leaves its
  // widget alone.
  for (CountryRow* row : _rows) row->deleteLater();
  _rows.clear();
  while (QLayoutItem* item = _rowsLayout->takeAt(0)) delete item;

  if (!_countries) {
    _states->setCurrentIndex(0);
    return;
  }
  if (_countries->empty()) {
    _states->setCurrentIndex(1);
    return;
  }
  for (const CountrySummary& country : *_countries) {
    auto* row = new CountryRow(country, country.code().toUpper() == preferred);
    // The country is captured by copy: a later load replaces _countries while a matching row lives
    // on, and a reference into the old list would dangle.
    connect(row, &QAbstractButton::clicked, this, [this, row, country] {
      // The page gives way to the home page at once; the choice is heard as the row names it.
      announce(this, row->text());
      if (_fields.onSelected) _fields.onSelected(country);
    });
    _rowsLayout->addWidget(row);
    _rows.push_back(row);
  }
  // Takes up the spare height, so a short list stays at the top and its rows are not spread out.
  _rowsLayout->addStretch();
  _states->setCurrentIndex(2);
}

bool CountrySelectionScreen::_showsList(const std::vector<CountrySummary>& countries) const {
  // The form with both ends also compares the lengths. Whole summaries must match, so an online
  // count going from 10 to 11 is enough to rebuild the rows.
  return std::equal(countries.begin(), countries.end(), _rows.begin(), _rows.end(),
                    [](const CountrySummary& country, const CountryRow* row) {
                      return row->country() == country;
                    });
}

void CountrySelectionScreen::_retranslate() {
  // The Chinese texts are the keys for the translator. The rows are not touched here, since each
  // one handles the language change itself.
  _topBar->setTitle(i18n::tr(QStringLiteral("变更国家和地区")));
  _safeMode->setText(i18n::tr(QStringLiteral("安全模式")));
  _fastMode->setText(i18n::tr(QStringLiteral("极速模式")));
  _empty->setText(i18n::tr(QStringLiteral("暂无可用国家和地区")));
  _progress->setAccessibleName(i18n::tr(QStringLiteral("加载中")));
}

void CountrySelectionScreen::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) _retranslate();
  QWidget::changeEvent(event);
}

void CountrySelectionScreen::resizeEvent(QResizeEvent* event) {
  _background->setGeometry(rect());
  _content->setGeometry(rect());
  QWidget::resizeEvent(event);
}

}  // namespace ferrowyn::ui
