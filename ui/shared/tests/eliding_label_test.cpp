#include "ui/shared/widgets/eliding_label.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QtMath>
#include <functional>

#include "ui/core/testing/display_scale.h"
#include "ui/core/testing/event_loop.h"
#include "ui/shared/testing/width_faults.h"
#include "ui/shared/theme/type_scale.h"

namespace ferrowyn::ui {
namespace {

constexpr QChar kEllipsis(0x2026);

QFont spaced(QFont font, qreal spacing) {
  font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  return font;
}

QFont bold(QFont font) {
  font.setWeight(QFont::Bold);
  return font;
}

// The fonts of the one-line labels: the home page's region title and footer line, the account
// page's name, the inner pages' bar title and the product name with their letter spacing.
QList<QFont> fontsOf(const QString& language) {
  return {textFont(TextRole::bodyLarge, language),
          textFont(TextRole::bodyMedium, language),
          bold(textFont(TextRole::titleLarge, language)),
          spaced(textFont(17, QFont::DemiBold, language), 4),
          spaced(textFont(20, QFont::DemiBold, language), 3),
          spaced(textFont(20, QFont::DemiBold, language), 0.5)};
}

const char* const kTexts[] = {
    "Current connection: Singapore", "Connecting: Hong Kong", "Current connection: TW",
    "当前连接：TW", "当前连接：香港", "Choose a membership", "Vouchers", "Invite friends",
    "澜帆", "已订阅 · 剩 30 天",
};

// A bar as the top bars lay it: a stretch before the label, so the label gets its size hint.
struct Bar {
  Bar() {
    auto* row = new QHBoxLayout(&widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    label = new ElidingLabel;
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(label);
    widget.resize(1200, 56);
    widget.show();
  }
  void setWidth(int width) {
    widget.resize(width, 56);
    testing::drainEvents();
  }
  QWidget widget;
  ElidingLabel* label;
};

std::string faultsOf(const Bar& bar) {
  return testing::widthFaults(bar.widget).join(QLatin1Char('\n')).toStdString();
}

qreal exactWidth(const QFont& font, const QString& text) {
  return QFontMetricsF(font).horizontalAdvance(text);
}

// Given its size hint the label shows its whole text, whatever the fractions of the font's
// advances and spacing; a pixel less and the text is cut with an ellipsis that fits. Assistive
// technology always hears the whole text, and the fit check finds nothing amiss either way.
TEST(ElidingLabel, ShowsItsWholeTextAtItsSizeHintAndCutsItOnlyWhereTheRoomRunsOut) {
  Bar bar;
  testing::drainEvents();
  ASSERT_DOUBLE_EQ(bar.widget.devicePixelRatioF(), testing::registeredDisplayScale());
  for (const char* language : {"zh", "en"}) {
    for (const QFont& font : fontsOf(QString::fromLatin1(language))) {
      for (const char* text : kTexts) {
        const QString whole = QString::fromUtf8(text);
        SCOPED_TRACE(::testing::Message() << text << " in " << font.family().toStdString() << " "
                                          << font.pixelSize() << " px, weight " << font.weight()
                                          << ", spacing " << font.letterSpacing());
        bar.label->setFont(font);
        bar.label->setFullText(whole);
        const int hint = bar.label->sizeHint().width();
        EXPECT_GE(hint, exactWidth(font, whole));

        bar.setWidth(1200);
        EXPECT_EQ(bar.label->width(), hint);
        EXPECT_EQ(bar.label->text().toStdString(), whole.toStdString());
        EXPECT_EQ(faultsOf(bar), "");

        bar.setWidth(hint - 1);
        ASSERT_EQ(bar.label->width(), hint - 1);
        const QString shown = bar.label->text();
        EXPECT_TRUE(shown.endsWith(kEllipsis)) << shown.toStdString();
        EXPECT_LE(exactWidth(font, shown), hint - 1);
        EXPECT_EQ(bar.label->accessibleName(), whole);
        EXPECT_EQ(bar.label->fullText(), whole);
        EXPECT_EQ(faultsOf(bar), "");
      }
    }
  }
}

// A font change re-measures the text: a larger one cuts it at the same width, and the bar gives
// the whole text room again as soon as the hint grows.
TEST(ElidingLabel, FollowsAFontChange) {
  Bar bar;
  const QString whole = QStringLiteral("Current connection: Hong Kong");
  const QFont font = textFont(TextRole::bodyLarge, QStringLiteral("en"));
  bar.label->setFont(font);
  bar.label->setFullText(whole);
  bar.setWidth(bar.label->sizeHint().width());
  ASSERT_EQ(bar.label->text().toStdString(), whole.toStdString());

  QFont larger = font;
  larger.setPixelSize(font.pixelSize() * 2);
  bar.label->setFont(larger);
  testing::drainEvents();
  EXPECT_TRUE(bar.label->text().endsWith(kEllipsis));
  EXPECT_LE(exactWidth(larger, bar.label->text()), bar.label->width());

  bar.setWidth(1200);
  EXPECT_EQ(bar.label->text().toStdString(), whole.toStdString());
  EXPECT_GE(bar.label->width(), exactWidth(larger, whole));
}

// A hint rounded down to whole pixels, as the label's used to be: given it, the label must cut.
class RoundedDownLabel : public ElidingLabel {
 public:
  QSize sizeHint() const override {
    const QSize exact = ElidingLabel::sizeHint();
    return {qFloor(QFontMetricsF(font()).horizontalAdvance(fullText())), exact.height()};
  }
};

// A text cut although the room holds it, the label has its size hint or its row leaves width
// unused is a fault of the fit check, as a text too wide for its label is; a cut where the room
// really runs out is not (the table above).
TEST(ElidingLabel, TheFitCheckReportsATextCutWhereTheBarHasRoom) {
  const QString whole = QStringLiteral("Current connection: TW");
  const QFont font = textFont(TextRole::bodyLarge, QStringLiteral("en"));
  struct Row {
    const char* what;
    std::function<void(QHBoxLayout& row, ElidingLabel*& label)> make;
    const char* fault;
  };
  const Row rows[] = {
      {"shows a cut text in room for the whole",
       [&](QHBoxLayout&, ElidingLabel*& label) {
         label->setText(QStringLiteral("Current connection: ") + kEllipsis);
       },
       "needs"},
      {"held narrower than its text beside a stretch",
       [&](QHBoxLayout&, ElidingLabel*& label) {
         label->setFixedWidth(label->sizeHint().width() - 10);
       },
       "unused"},
      {"asks for less than its text",
       [&](QHBoxLayout& row, ElidingLabel*& label) {
         delete label;
         label = new RoundedDownLabel;
         row.addWidget(label);
         label->setFont(font);
         label->setFullText(whole);
       },
       "size hint"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    QWidget bar;
    auto* row = new QHBoxLayout(&bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    auto* label = new ElidingLabel;
    row->addWidget(label);
    label->setFont(font);
    label->setFullText(whole);
    bar.resize(600, 56);
    bar.show();
    testing::drainEvents();
    r.make(*row, label);
    testing::drainEvents();
    ASSERT_NE(label->text().toStdString(), whole.toStdString());
    const QStringList faults = testing::widthFaults(bar);
    ASSERT_EQ(faults.size(), 1) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(faults.front().contains(whole)) << faults.front().toStdString();
    EXPECT_TRUE(faults.front().contains(QLatin1String(r.fault))) << faults.front().toStdString();
  }
}

}  // namespace
}  // namespace ferrowyn::ui
