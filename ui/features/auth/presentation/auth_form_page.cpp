#include "ui/features/auth/presentation/auth_form_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/core/localization/app_language.h"
#include "ui/core/localization/translate.h"
#include "ui/features/auth/presentation/auth_controller.h"
#include "ui/shared/accessibility/announce.h"
#include "ui/shared/shell/app_scaffold.h"
#include "ui/shared/theme/app_theme.h"
#include "ui/shared/theme/color_scheme.h"
#include "ui/shared/theme/icons.h"
#include "ui/shared/theme/type_scale.h"
#include "ui/shared/widgets/language_selector.h"
#include "ui/shared/widgets/paper_card.h"
#include "ui/shared/widgets/progress_ring.h"
#include "ui/shared/widgets/see_through_scroll_area.h"
#include "ui/shared/widgets/text_field.h"

namespace ferrowyn::ui {

namespace {

constexpr int kCardPadding = 24;

// The controls a Tab stops at inside the widget, in the order its children were made.
void collectTabStops(QWidget* widget, QList<QWidget*>& stops) {
  if (widget->focusPolicy() & Qt::TabFocus) {
    stops.push_back(widget);
    return;
  }
  for (QObject* child : widget->children()) {
    auto* inner = qobject_cast<QWidget*>(child);
    if (inner && !inner->isWindow()) collectTabStops(inner, stops);
  }
}

// The same for a layout, in the order it lays its items out.
void collectTabStops(QLayout* layout, QList<QWidget*>& stops) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (QWidget* widget = item->widget()) {
      collectTabStops(widget, stops);
    } else if (QLayout* inner = item->layout()) {
      collectTabStops(inner, stops);
    }
  }
}

// The brand's name, drawn heavier than its regular face by stroking the glyph outlines. A bold
// face of the Chinese family is a second large font file to open before the first frame, for
// one word.
class WordmarkLabel : public QLabel {
 public:
  using QLabel::QLabel;

  QSize sizeHint() const override { return QLabel::sizeHint() + kStrokeMargin; }
  QSize minimumSizeHint() const override { return QLabel::minimumSizeHint() + kStrokeMargin; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QRectF area = contentsRect();
    const QFontMetricsF metrics(font());
    const qreal baseline = area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
    QPainterPath outline;
    outline.addText(QPointF(area.left() + kStroke / 2, baseline), font(), text());
    const QColor ink = palette().color(QPalette::WindowText);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(ink);
    painter.drawPath(outline);
  }

 private:
  static constexpr qreal kStroke = 1.1;
  static constexpr QSize kStrokeMargin{2, 2};
};

}  // namespace

// A sail and the name, as in the tray; the name is the same in both languages.
QWidget* AuthFormPage::_brandMark(QWidget* parent) {
  auto* mark = new QWidget(parent);
  auto* row = new QHBoxLayout(mark);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  auto* sail = new QLabel(iconText(icons::sailing), mark);
  sail->setFont(iconFont(34));
  QPalette palette = sail->palette();
  palette.setColor(QPalette::WindowText, appColors().primary);
  sail->setPalette(palette);
  row->addWidget(sail);
  _brand = new WordmarkLabel(mark);
  _brand->setTextFormat(Qt::PlainText);
  QFont font = textFont(TextRole::headlineSmall);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  _brand->setFont(font);
  palette = _brand->palette();
  palette.setColor(QPalette::WindowText, inkColors().ink);
  _brand->setPalette(palette);
  row->addWidget(_brand);
  return mark;
}

AuthFormPage::AuthFormPage(AuthController& auth, AppLanguage& language, Ticker* ticker,
                           QWidget* parent)
    : QWidget(parent), _auth(auth), _language(language) {
  _content = new QWidget();
  auto* centre = new QHBoxLayout(_content);
  centre->setContentsMargins(0, 0, 0, 0);
  auto* column = new QVBoxLayout();
  _form = column;
  column->setSpacing(14);
  _fields = new QVBoxLayout();
  _fields->setSpacing(14);
  column->addLayout(_fields);

  _errorLine = new QLabel(_content);
  _errorLine->setTextFormat(Qt::PlainText);
  _errorLine->setWordWrap(true);
  _errorLine->setFont(textFont(TextRole::bodyMedium));
  QPalette palette = _errorLine->palette();
  palette.setColor(QPalette::WindowText, appColors().error);
  _errorLine->setPalette(palette);
  _errorLine->hide();
  column->addWidget(_errorLine);

  _submit = new QPushButton(_content);
  styleButton(*_submit, ButtonVariant::filled);
  _submit->setFixedHeight(48);
  auto* inside = new QHBoxLayout(_submit);
  inside->setContentsMargins(0, 0, 0, 0);
  _ring = new ProgressRing(ticker, 22, _submit);
  _ring->setColor(appColors().primary);
  _ring->hide();
  inside->addWidget(_ring, 0, Qt::AlignCenter);
  connect(_submit, &QPushButton::clicked, this, &AuthFormPage::submit);
  column->addWidget(_submit);

  _actions = new QVBoxLayout();
  _actions->setSpacing(2);
  column->addLayout(_actions);
  column->addSpacing(8);
  column->addWidget(new LanguageSelector(_language, _content));

  // The brand over a paper card holding the form, both in the middle of the page.
  auto* bounded = new QWidget(_content);
  bounded->setMaximumWidth(420 + 2 * kCardPadding);
  auto* stack = new QVBoxLayout(bounded);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(18);
  stack->addStretch(1);
  stack->addWidget(_brandMark(bounded), 0, Qt::AlignHCenter);
  auto* card = new PaperCard(bounded);
  card->column()->setContentsMargins(kCardPadding, 26, kCardPadding, 22);
  card->column()->addLayout(column);
  stack->addWidget(card);
  stack->addStretch(1);
  centre->addStretch(1);
  centre->addWidget(bounded, 100);
  centre->addStretch(1);

  connect(&_auth, &AuthController::changed, this, &AuthFormPage::_onAuthChanged);
  connect(&_language, &AppLanguage::changed, this, &AuthFormPage::_onLanguage);
}

void AuthFormPage::finishLayout() {
  QScrollArea* scroll = seeThroughScrollArea(_content);
  // The brand stands over the form, so the title bar stays empty.
  _scaffold = new AppScaffold(scroll, QString(), nullptr, this);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->addWidget(_scaffold);
  _brand->setText(i18n::tr(QStringLiteral("澜帆")));
  _orderTabStops();
  retranslate();
  _sync();
}

// The frame's own controls were made before the subclass's fields, so the focus chain would
// visit the submit button and the selector first: Tab follows the card from top to bottom.
void AuthFormPage::_orderTabStops() {
  QList<QWidget*> stops;
  collectTabStops(_form, stops);
  for (qsizetype i = 1; i < stops.size(); ++i) setTabOrder(stops[i - 1], stops[i]);
}

bool AuthFormPage::isBusy() const { return _auth.state().status == AuthStatus::authenticating; }

void AuthFormPage::submit() {
  if (isBusy()) return;
  _submitted = true;
  if (!validate()) {
    _announceFailedChecks();
    return;
  }
  if (QWidget* focused = focusWidget()) focused->clearFocus();
  submitValid();
}

void AuthFormPage::_sync() {
  const bool busy = isBusy();
  setFieldsEnabled(!busy);
  _submit->setEnabled(!busy);
  _ring->setVisible(busy);
  _submit->setText(busy ? QString() : submitText());
  _submit->setAccessibleName(submitText());
  const auto& error = _auth.state().error;
  _errorLine->setVisible(error.has_value());
  if (error) _errorLine->setText(i18n::tr(error->message()));
}

// The controller's answer to a submit or a code request: a refusal that comes to show is heard.
void AuthFormPage::_onAuthChanged() {
  const bool errorShown = !_errorLine->isHidden();
  _sync();
  if (!errorShown && !_errorLine->isHidden()) announce(this, _errorLine->text());
}

// The texts of the failed checks, from the top of the form down, as the fields show them.
void AuthFormPage::_announceFailedChecks() {
  QStringList failed;
  for (const TextField* field : findChildren<TextField*>()) {
    if (const std::optional<QString> error = field->error(); error && field->isVisibleTo(this)) {
      failed.append(*error);
    }
  }
  announce(this, failed.join(QLatin1Char('\n')));
}

void AuthFormPage::_onLanguage() {
  _brand->setText(i18n::tr(QStringLiteral("澜帆")));
  retranslate();
  _sync();
  if (!_submitted) return;
  QPointer<AuthFormPage> self(this);
  // After the next frame, as the rest of the page has taken the new language by then.
  QTimer::singleShot(0, this, [self] {
    if (self) self->validate();
  });
}

}  // namespace ferrowyn::ui
