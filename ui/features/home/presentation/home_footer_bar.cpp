/*
 * Builds the home page's bottom row and keeps its mark, colour and text in step with the
 * membership. The constructor lays out mark, text and button and calls retranslate() for the
 * button's label, while the membership line has no text until setSubscription() is called. A
 * language change needs both calls: retranslate() renews the font and the button, and the line
 * comes translated from home::membershipLine().
 */
#include "ui/features/home/presentation/home_footer_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/core/localization/translate.h"
#include "ui/shared/theme/app_theme.h"
#include "ui/shared/theme/color_scheme.h"
#include "ui/shared/theme/icons.h"
#include "ui/shared/theme/type_scale.h"
#include "ui/shared/widgets/eliding_label.h"

namespace ferrowyn::ui {
namespace {

constexpr char32_t kMoon = 0xE3A8;  // brightness_3, a crescent
const QColor kWarning(0xB2, 0x6B, 0x1E);

}  // namespace

HomeFooterBar::HomeFooterBar(std::function<void()> onRenew, QWidget* parent) : QWidget(parent) {
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(28, 0, 20, 0);
  row->setSpacing(8);
  _mark = new QLabel;
  _mark->setFont(iconFont(18));
  row->addWidget(_mark);
  _text = new ElidingLabel;
  row->addWidget(_text, 1);
  _renew = new QPushButton;
  styleButton(*_renew, ButtonVariant::text);
  _renew->setCursor(Qt::PointingHandCursor);
  // The callback moves into the lambda and lives as long as the connection; an empty one makes the
  // click do nothing.
  connect(_renew, &QPushButton::clicked, this, [onRenew = std::move(onRenew)] {
    if (onRenew) onRenew();
  });
  row->addWidget(_renew);
  retranslate();
}

void HomeFooterBar::retranslate() {
  _text->setFont(textFont(TextRole::bodyMedium));
  _renew->setText(i18n::tr(QStringLiteral("续费")));
  _renew->setAccessibleName(_renew->text());
}

QString HomeFooterBar::membershipText() const { return _text->fullText(); }

void HomeFooterBar::setSubscription(const home::SubscriptionInfo& info) {
  _active = info.active;
  const QColor color = _active ? appColors().onSurface : kWarning;
  _mark->setText(iconText(_active ? kMoon : icons::errorOutline));
  for (QLabel* label : {_mark, static_cast<QLabel*>(_text)}) {
    // Changes a copy of the label's own palette, so its other colour roles stay as they are.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
  }
  _text->setFullText(home::membershipLine(info));
}

}  // namespace ferrowyn::ui
