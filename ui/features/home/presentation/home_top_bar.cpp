/*
 * Lays out the home page's top row and translates its fixed texts. The constructor sets icons,
 * colours and the click once, and leaves the product name and the menu's spoken name to
 * retranslate(), which has to run again after a language change. The region title comes in already
 * translated through setRegionTitle(), so retranslate() renews its font but not its text.
 */
#include "ui/features/home/presentation/home_top_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "ui/core/localization/active_language.h"
#include "ui/core/localization/translate.h"
#include "ui/shared/theme/color_scheme.h"
#include "ui/shared/theme/icons.h"
#include "ui/shared/theme/type_scale.h"
#include "ui/shared/widgets/eliding_label.h"

namespace ferrowyn::ui {
namespace {

constexpr char32_t kPlace = 0xE55F;  // place
constexpr char32_t kMenu = 0xE5D2;   // menu

// Changes the text colour alone, on a copy of the label's palette. The colour stays until the next
// call.
void paint(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

}  // namespace

HomeTopBar::HomeTopBar(std::function<void()> onOpenAccount, QWidget* parent) : QWidget(parent) {
  const ColorScheme& colors = appColors();
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(28, 0, 16, 0);
  row->setSpacing(6);

  _product = new QLabel;
  paint(_product, colors.onSurface);
  row->addWidget(_product);
  // Takes up the spare width and so pushes the location mark, the region title and the menu to the
  // far end.
  row->addStretch(1);

  _location = new QLabel(iconText(kPlace));
  _location->setFont(iconFont(18));
  paint(_location, colors.primary);
  row->addWidget(_location);
  // Where the bar is too narrow for it, the region title is cut with an ellipsis.
  _region = new ElidingLabel;
  _region->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  _region->setFont(textFont(TextRole::bodyLarge));
  paint(_region, colors.onSurface);
  row->addWidget(_region);
  row->addSpacing(8);

  _menu = new QToolButton;
  // The icon is a private-use character that means nothing to a screen reader, which is why
  // retranslate() sets an accessible name.
  _menu->setText(iconText(kMenu));
  _menu->setFont(iconFont(22));
  _menu->setAutoRaise(true);
  _menu->setFixedSize(40, 40);
  _menu->setCursor(Qt::PointingHandCursor);
  connect(_menu, &QToolButton::clicked, this, [onOpenAccount = std::move(onOpenAccount)] {
    if (onOpenAccount) onOpenAccount();
  });
  row->addWidget(_menu);
  retranslate();
}

void HomeTopBar::retranslate() {
  _product->setText(i18n::tr(QStringLiteral("澜帆")));
  // Built anew on each call, so the letter spacing of one language doesn't carry over to the next.
  QFont font = textFont(20, QFont::DemiBold);
  // Wide spacing suits the two Chinese characters, not the Latin name.
  font.setLetterSpacing(QFont::AbsoluteSpacing,
                        i18n::activeLanguageCode() == QLatin1String("zh") ? 3 : 0.5);
  _product->setFont(font);
  _region->setFont(textFont(TextRole::bodyLarge));
  _menu->setAccessibleName(i18n::tr(QStringLiteral("账号")));
  _menu->setToolTip(_menu->accessibleName());
}

void HomeTopBar::setRegionTitle(const QString& title) { _region->setFullText(title); }

// Gives the title as it was set, even where the label shows it cut.
QString HomeTopBar::regionTitle() const { return _region->fullText(); }

}  // namespace ferrowyn::ui
