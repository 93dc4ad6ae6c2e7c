/*
 * Paints one country as a button and describes it to assistive technology. Whether it is selected
 * is a flag of its own beside Qt's checked state: a click does not change it, only the setter
 * does, and both the painting and the accessible state read it. The shown name is stored as the
 * button's text, which is renewed on a language change.
 */
#include "ui/features/countries/presentation/country_row.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/features/countries/presentation/country_display_name.h"
#include "ui/shared/theme/app_theme.h"
#include "ui/shared/theme/color_scheme.h"
#include "ui/shared/theme/icons.h"
#include "ui/shared/theme/type_scale.h"

namespace ferrowyn::ui {
namespace {

constexpr char32_t kRadioUnchecked = 0xE836;  // radio_button_unchecked

// The row as assistive technology sees it: one radio button of the list, named by the country
// and checked when it is the selected country; pressing it picks the country. (Qt's own button
// interface would offer a checkable button only "Toggle", which checks it without a click.)
class CountryRowAccessible final : public QAccessibleWidget {
 public:
  explicit CountryRowAccessible(CountryRow* row)
      : QAccessibleWidget(row, QAccessible::RadioButton) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = _row()->isSelectedCountry();
    return state;
  }

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    // Action names are listed by preference, so the press goes first. A disabled row leaves it
    // out, and doAction() ignores it as well.
    if (_row()->isEnabled()) names.prepend(pressAction());
    return names;
  }

  void doAction(const QString& action) override {
    if (action == pressAction()) {
      // click() emits the same clicked signal as the mouse, so this choice takes the same path to
      // the page.
      if (_row()->isEnabled()) _row()->click();
    } else {
      QAccessibleWidget::doAction(action);
    }
  }

 private:
  // The cast holds because the factory below makes this interface only for objects that
  // qobject_cast has confirmed as rows.
  CountryRow* _row() const { return static_cast<CountryRow*>(widget()); }
};

QAccessibleInterface* countryRowAccessible(const QString&, QObject* object) {
  if (auto* row = qobject_cast<CountryRow*>(object)) return new CountryRowAccessible(row);
  return nullptr;
}

}  // namespace

CountryRow::CountryRow(const CountrySummary& country, bool selected, QWidget* parent)
    : QAbstractButton(parent), _country(country), _selected(selected) {
  // The static's initialiser runs once, for the first row made, so later rows do not install the
  // factory again.
  static const bool accessibilityInstalled = [] {
    QAccessible::installFactory(countryRowAccessible);
    return true;
  }();
  (void)accessibilityInstalled;
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Makes Qt repaint the row when the pointer enters or leaves; the hover opacity in paintEvent()
  // relies on it.
  setAttribute(Qt::WA_Hover);
  _retranslate();
}

void CountryRow::setSelectedCountry(bool selected) {
  // The page calls this on its rows at each redraw, so an unchanged row must cost neither a
  // repaint nor an event.
  if (selected == _selected) return;
  _selected = selected;
  update();
  // Asking first keeps each row from building an interface that nobody reads.
  if (QAccessible::isActive()) {
    QAccessible::State changed;
    // The bits set here name what changed, not the new value. A listener reads that from state(),
    // which is why _selected is set before the event goes out.
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
  }
}

void CountryRow::_retranslate() {
  setText(countryDisplayName(_country));
  setAccessibleName(text());
}

void CountryRow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) _retranslate();
  QAbstractButton::changeEvent(event);
}

void CountryRow::paintEvent(QPaintEvent*) {
  const ColorScheme& colors = appColors();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);

  // Half a pixel inwards lets a line one pixel wide cover whole pixels instead of losing its outer
  // half at the edge.
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill = colors.surfaceContainerLowest;
  fill.setAlphaF(_selected ? 0.92f : (underMouse() ? 0.78f : 0.62f));
  QColor border = _selected ? colors.primary : colors.outlineVariant;
  if (!_selected) border.setAlphaF(0.8f);
  painter.setPen(QPen(border, _selected ? 1.6 : 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(card, 14, 14);
  if (hasKeyboardFocus(*this)) {
    painter.setPen(QPen(colors.primary, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card.adjusted(2, 2, -2, -2), 12, 12);
  }

  const int padding = 18;
  QFont flagFont = textFont(26, QFont::Normal);
  flagFont.setFamilies(QStringList{QStringLiteral("Noto Color Emoji")} + flagFont.families());
  painter.setFont(flagFont);
  painter.setPen(colors.onSurface);
  const QRect flagBox(padding, 0, 40, height());
  painter.drawText(flagBox, Qt::AlignVCenter | Qt::AlignLeft, _country.flagEmoji());

  const int markSize = 24;
  const QRect markBox(width() - padding - markSize, (height() - markSize) / 2, markSize, markSize);
  painter.setFont(iconFont(markSize));
  painter.setPen(_selected ? colors.primary : colors.outline);
  painter.drawText(markBox, Qt::AlignCenter,
                   iconText(_selected ? icons::checkCircle : kRadioUnchecked));

  QFont nameFont = textFont(TextRole::titleMedium);
  if (_selected) nameFont.setWeight(QFont::DemiBold);
  painter.setFont(nameFont);
  painter.setPen(colors.onSurface);
  // QRect::right() is the last pixel inside, here 18 + 40 - 1 = 57. In a row 360 wide the mark
  // starts at 318, so the name starts at 69 and gets 318 - 57 - 24 = 237 pixels.
  const QRect nameBox(flagBox.right() + 12, 0, markBox.left() - flagBox.right() - 24, height());
  painter.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
                   painter.fontMetrics().elidedText(text(), Qt::ElideRight, nameBox.width()));
}

}  // namespace ferrowyn::ui
