#include "ui/shared/widgets/breaking_label.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QTest>
#include <QTextLayout>

#include "ui/core/testing/event_loop.h"
#include "ui/shared/testing/width_faults.h"
#include "ui/shared/theme/type_scale.h"

namespace ferrowyn::ui {
namespace {

const QString kHostName = QStringLiteral(
    "DESKTOP-"
    "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789ABCDEFGHJKLMNPQRSTUVWXYZ0123456789ABCDEFGHJKLMNPQRST");

// A row as the device cards lay a name: the label, then a stretch.
struct Row {
  explicit Row(QLabel* shown) : label(shown) {
    auto* row = new QHBoxLayout(&widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label, 0);
    row->addStretch(1);
    label->setFont(textFont(TextRole::titleMedium, QStringLiteral("en")));
  }
  void setWidth(int width) {
    widget.resize(width, 400);
    widget.show();
    testing::drainEvents();
    const int height = label->heightForWidth(label->width());
    widget.resize(width, height);
    testing::drainEvents();
  }
  QWidget widget;
  QLabel* label;
};

// The lines the label shows at its width, laid out as it lays them.
QStringList linesOf(const QLabel& label) {
  QTextLayout layout(label.text(), label.font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QStringList lines;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(label.contentsRect().width());
    lines << label.text().mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  return lines;
}

// Given the room for its one line it takes one line; with less it wraps at words first and
// breaks inside a word only where the word alone is wider than the room, every line within the
// label and the text as set.
TEST(BreakingLabel, TakesOneLineWhereItFitsAndBreaksAWordOnlyWhereItMust) {
  struct Case {
    QString text;
    int width;
    int lines;  // 0: more than one
  } const cases[] = {
      {QStringLiteral("Living-room MacBook Pro (16-inch, 2023 model)"), 600, 1},
      {QStringLiteral("Living-room MacBook Pro (16-inch, 2023 model)"), 200, 0},
      {kHostName, 1200, 1},
      {kHostName, 300, 0},
      {QStringLiteral("上海办公室三楼东侧会议室旁边那台研发部门共用的联想专业工作站笔记本电脑"),
       240, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString() + " at " + std::to_string(c.width));
    Row row(new BreakingLabel(c.text));
    row.setWidth(c.width);
    const QFontMetricsF metrics(row.label->font());
    const QStringList lines = linesOf(*row.label);
    EXPECT_EQ(lines.join(QString()), c.text);
    if (c.lines == 1) {
      EXPECT_EQ(lines.size(), 1);
      EXPECT_LT(row.label->height(), 2 * QFontMetrics(row.label->font()).lineSpacing());
    } else {
      EXPECT_GT(lines.size(), 1);
    }
    for (const QString& line : lines) {
      EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), row.label->width())
          << line.toStdString();
    }
    EXPECT_GE(row.label->height(), row.label->heightForWidth(row.label->width()));
    EXPECT_EQ(row.label->text(), c.text);
    EXPECT_TRUE(testing::widthFaults(row.widget).isEmpty())
        << testing::widthFaults(row.widget).join(QLatin1Char('\n')).toStdString();
  }
  // Words break before a word is cut: the two words of a short name stay whole on two lines.
  Row row(new BreakingLabel(QStringLiteral("Office workstation")));
  const int wider =
      qCeil(QFontMetricsF(row.label->font()).horizontalAdvance(QStringLiteral("workstation")));
  row.setWidth(wider + 4);
  EXPECT_EQ(linesOf(*row.label), (QStringList{"Office ", "workstation"}));
}

// The fit check finds a word wider than a word-wrapped label, which a plain label lets run past
// its edge however high it is; the same text in a breaking label fits.
TEST(BreakingLabel, TheFitCheckFindsAWordWiderThanAPlainWrappedLabel) {
  auto* plain = new QLabel(QStringLiteral("这将撤销“") + kHostName + QStringLiteral("”的登录会话"));
  plain->setWordWrap(true);
  plain->setFixedWidth(300);
  Row shown(plain);
  shown.setWidth(400);
  const QStringList faults = testing::widthFaults(shown.widget);
  ASSERT_EQ(faults.size(), 1) << faults.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(faults.front().contains(QStringLiteral("the word"))) << faults.front().toStdString();

  auto* breakingLabel = new BreakingLabel(plain->text());
  breakingLabel->setFixedWidth(300);
  Row breaking(breakingLabel);
  breaking.setWidth(400);
  EXPECT_TRUE(testing::widthFaults(breaking.widget).isEmpty());
}

// What is copied and what assistive technology reads is the text as set, wherever it breaks.
TEST(BreakingLabel, CopiesAndNamesTheWholeText) {
  auto* label = new BreakingLabel(kHostName);
  label->setSelectable(true);
  Row row(label);
  row.setWidth(200);
  EXPECT_TRUE(label->accessibleName().isEmpty() || label->accessibleName() == kHostName);
  label->setFocus();
  QTest::keyClick(label, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(label->selectedText(), kHostName);
  QApplication::clipboard()->clear();
  QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), kHostName);

  // A drag over the first line selects its start, no more than the characters under it.
  const QPoint start(1, label->height() / 8);
  QTest::mousePress(label, Qt::LeftButton, {}, start);
  QTest::mouseMove(label, QPoint(label->width() / 2, start.y()));
  QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(label->width() / 2, start.y()));
  const QString selected = label->selectedText();
  EXPECT_FALSE(selected.isEmpty());
  EXPECT_TRUE(kHostName.startsWith(selected)) << selected.toStdString();
  label->setText(QStringLiteral("another name"));
  EXPECT_TRUE(label->selectedText().isEmpty()) << "a new text drops the selection";
}

}  // namespace
}  // namespace ferrowyn::ui
