#include "ui/shared/shell/ink_top_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "ui/shared/shell/shell_icons.h"
#include "ui/shared/shell/standard_texts.h"

namespace ferrowyn::ui {
namespace {
constexpr int kSideBox = 48;
}  // namespace

InkTopBar::InkTopBar(const QString& title, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), _back(new QToolButton(this)), _title(new QLabel(this)) {
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(0);

  _back->setFixedSize(kSideBox, kSideBox);
  _back->setAutoRaise(true);
  _back->setFont(shell_icons::font(18));
  _back->setText(shell_icons::glyph(shell_icons::kBackArrow));
  _back->setCursor(Qt::PointingHandCursor);
  connect(_back, &QToolButton::clicked, this, [this] {
    if (!_onBack) return;
    // A copy: the action may replace it (or destroy this bar) while it runs.
    const auto back = _onBack;
    back();
  });

  QFont titleFont = _title->font();
  titleFont.setPixelSize(17);
  titleFont.setWeight(QFont::DemiBold);
  titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 4);
  _title->setFont(titleFont);
  _title->setTextFormat(Qt::PlainText);
  _title->setAlignment(Qt::AlignCenter);

  row->addWidget(_back);
  row->addWidget(_title, 1);
  row->addSpacing(kSideBox);

  setTitle(title);
  setOnBack(std::move(onBack));
}

// Pages set their title again when the language changes; the back button's name follows.
void InkTopBar::setTitle(const QString& title) {
  _title->setText(title);
  _nameBackButton();
}

void InkTopBar::_nameBackButton() {
  _back->setAccessibleName(standardBackText());
  _back->setToolTip(standardBackText());
}

void InkTopBar::setOnBack(std::function<void()> onBack) {
  _onBack = std::move(onBack);
  _back->setEnabled(static_cast<bool>(_onBack));
}

void InkTopBar::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
    _nameBackButton();
  QWidget::changeEvent(event);
}

}  // namespace ferrowyn::ui
