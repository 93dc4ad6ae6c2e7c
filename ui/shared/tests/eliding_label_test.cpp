#include "ui/shared/widgets/eliding_label.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QHBoxLayout>

#include "ui/core/testing/event_loop.h"

namespace ferrowyn::ui {
namespace {

// A row lets the label shrink below its text: the text is then cut with an ellipsis that fits
// the label's width, and comes back whole when there is room. Assistive technology always hears
// the whole text.
TEST(ElidingLabel, CutsItsTextWithAnEllipsisWhereItsRoomRunsOut) {
  const QString title = QStringLiteral("Current connection: Hong Kong");
  QWidget row;
  auto* layout = new QHBoxLayout(&row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* label = new ElidingLabel;
  layout->addWidget(label);
  label->setFullText(title);
  row.show();
  const int whole = QFontMetrics(label->font()).horizontalAdvance(title);
  const struct {
    int width;
    bool cut;
  } rows[] = {{whole / 3, true}, {whole - 1, true}, {whole, false}, {whole * 2, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.width);
    row.resize(r.width, 40);
    testing::drainEvents();
    EXPECT_EQ(label->width(), r.width);
    const QString shown = label->text();
    if (r.cut) {
      EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
      EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(shown), r.width);
    } else {
      EXPECT_EQ(shown, title);
    }
    EXPECT_EQ(label->accessibleName(), title);
    EXPECT_EQ(label->fullText(), title);
  }

  // A larger font at the same width cuts the text again.
  QFont larger = label->font();
  larger.setPixelSize(larger.pixelSize() > 0 ? larger.pixelSize() * 2 : 32);
  label->setFont(larger);
  testing::drainEvents();
  EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
  EXPECT_LE(QFontMetrics(larger).horizontalAdvance(label->text()), label->width());
}

}  // namespace
}  // namespace ferrowyn::ui
