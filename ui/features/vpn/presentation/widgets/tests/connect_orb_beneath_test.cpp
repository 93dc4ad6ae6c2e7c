// The orb over a picture that changes from place to place, as the home page's landscape lies
// beneath it, at the display scale the test runs at (QT_SCALE_FACTOR): whatever the orb shows
// after a move, a partial repaint or an exposure must be what a fresh paint of the whole window
// shows there. The asan preset runs these.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTransform>
#include <QVBoxLayout>
#include <string>

#include "ui/core/testing/display_scale.h"
#include "ui/core/testing/ticker_rig.h"
#include "ui/features/vpn/presentation/widgets/connect_orb.h"
#include "ui/features/vpn/presentation/widgets/tests/picture_difference.h"
#include "ui/shared/theme/color_scheme.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;

// A still picture with something different at every place: a diagonal wash with stripes.
class Landscape : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QLinearGradient wash(0, 0, width(), height());
    wash.setColorAt(0, QColor(0xF2, 0xE8, 0xD0));
    wash.setColorAt(1, QColor(0x4E, 0x7A, 0x8C));
    painter.fillRect(rect(), wash);
    for (int y = 0; y < height(); y += 13) {
      painter.fillRect(QRect(0, y, width(), 3), QColor(0x30, 0x40, 0x38, 90));
    }
    for (int x = 0; x < width(); x += 29) {
      painter.fillRect(QRect(x, 0, 2, height()), QColor(0x80, 0x20, 0x20, 70));
    }
  }
};

class ConnectOrbBeneathTest : public ::testing::Test {
 protected:
  // A window with the landscape, a transparent page over it and the orb on the page; `column`
  // lays the orb under a hidden label, as the home page lays it under its hint.
  void build(TunnelState state, bool column, QPoint at = QPoint(31, 23)) {
    delete page;
    window.resize(320, 330);
    if (!landscape) {
      landscape = new Landscape(&window);
      landscape->setGeometry(window.rect());
    }
    page = new QWidget(&window);
    page->setGeometry(window.rect());
    orb = new ConnectOrb(rig.ticker, state, page);
    if (column) {
      auto* layout = new QVBoxLayout(page);
      layout->setContentsMargins(0, 9, 0, 0);
      layout->setSpacing(0);
      hint = new QLabel(QStringLiteral("a hint above the orb"));
      hint->setFixedHeight(27);
      hint->hide();
      layout->addWidget(hint, 0, Qt::AlignHCenter);
      layout->addWidget(orb, 0, Qt::AlignHCenter | Qt::AlignTop);
      layout->addStretch(1);
    } else {
      orb->setGeometry(QRect(at, QSize(240, 240)));
    }
    page->show();
    window.show();
    frames(6);
    ASSERT_DOUBLE_EQ(window.devicePixelRatioF(), testing::registeredDisplayScale());
    // The orb lays only pixels 32 bits deep; on a 16-bit display it rightly stays translucent.
    const auto* picture = dynamic_cast<QImage*>(window.backingStore()->paintDevice());
    if (picture != nullptr && picture->depth() != 32) {
      GTEST_SKIP() << "the window's picture is " << picture->depth()
                   << " bits deep: the orb leaves what lies beneath to the window";
    }
    ASSERT_TRUE(orb->laysWhatLiesBeneath());
  }
  void frames(int count) {
    for (int i = 0; i < count; ++i) {
      rig.frames->advance(40ms);
      QCoreApplication::sendPostedEvents();
      QApplication::processEvents();
    }
  }
  // The window's pixels where the orb lies.
  QImage shown() {
    auto* picture = dynamic_cast<QImage*>(window.backingStore()->paintDevice());
    if (picture == nullptr) return {};
    const qreal ratio = picture->devicePixelRatio();
    const QPoint at = orb->mapTo(&window, QPoint(0, 0));
    const QRect pixels =
        QTransform::fromScale(ratio, ratio).map(QRegion(QRect(at, orb->size()))).boundingRect();
    return picture->copy(pixels).convertToFormat(QImage::Format_RGB32);
  }
  // What the window shows there when all of it is painted afresh, the orb's frame unchanged.
  QImage freshlyPainted() {
    orb->lookBeneathAgain();
    window.repaint();
    return shown();
  }
  void expectAsFresh(const std::string& when) {
    const QImage now = shown();
    ASSERT_FALSE(now.isNull());
    const QImage fresh = freshlyPainted();
    EXPECT_LE(orb_test::largestDifference(now, fresh), 2)
        << when << ", scale " << window.devicePixelRatioF() << " "
        << orb_test::whereDifferent(now, fresh);
  }

  testing::TickerRig rig;
  QWidget window;
  Landscape* landscape = nullptr;
  QWidget* page = nullptr;
  QLabel* hint = nullptr;
  ConnectOrb* orb = nullptr;
};

struct MoveRow {
  const char* what;
  TunnelState state;  // in error the orb stands still
  bool column;
};

TEST_F(ConnectOrbBeneathTest, AfterAMoveItShowsWhatLiesBeneathItsNewPlace) {
  const MoveRow rows[] = {
      {"still, moved", TunnelState::error, false},
      {"animating, moved", TunnelState::idle, false},
      {"still, a hint appearing above it", TunnelState::error, true},
      {"animating, a hint appearing above it", TunnelState::idle, true},
  };
  for (const MoveRow& row : rows) {
    SCOPED_TRACE(row.what);
    build(row.state, row.column);
    if (HasFatalFailure() || IsSkipped()) return;
    const QPoint before = orb->pos();
    if (row.column) {
      hint->show();
    } else {
      orb->move(orb->pos() + QPoint(7, 13));
    }
    frames(1);
    ASSERT_NE(orb->pos(), before);
    EXPECT_TRUE(orb->laysWhatLiesBeneath()) << "it learns its new place at once";
    expectAsFresh("the frame after the move");
  }
}

// A snack bar, a dialog or a page change repaints part of the window over the orb, reaching one
// of its edges or lying inside it.
TEST_F(ConnectOrbBeneathTest, PartialRepaintsOverItLeaveWhatLiesBeneathInPlace) {
  for (const QPoint at : {QPoint(31, 23), QPoint(30, 22)}) {
    build(TunnelState::idle, false, at);
    if (HasFatalFailure() || IsSkipped()) return;
    const QRect o = orb->geometry();
    const QRect parts[] = {
        QRect(o.left(), o.top() + 2, o.width(), o.height() - 2),
        QRect(0, o.bottom() - 40, window.width(), 60),
        QRect(o.left() + 5, o.top() - 9, o.width() - 3, 23),
        QRect(o.left() - 3, o.top() + 11, 17, o.height() - 20),
        QRect(o.right() - 20, o.top() + 7, 40, o.height()),
        QRect(o.left() + 80, o.top() + 120, 71, 29),
    };
    for (const QRect& part : parts) {
      // Comparing with a fresh paint made it look again: it learns all of itself first.
      orb->update();
      frames(1);
      ASSERT_TRUE(orb->laysWhatLiesBeneath());
      window.repaint(part);
      frames(2);
      expectAsFresh("after a repaint of (" + std::to_string(part.x()) + ", " +
                    std::to_string(part.y()) + ", " + std::to_string(part.width()) + " x " +
                    std::to_string(part.height()) + ")");
    }
  }
}

// How near the colour closest to the primary colour comes within three pixels above or below
// `at`: a line two logical pixels wide covers one device pixel there fully at every scale.
int distanceToPrimary(const QImage& picture, QPoint at) {
  const QColor primary = appColors().primary;
  int nearest = 3 * 255;
  for (int dy = -3; dy <= 3; ++dy) {
    const QColor c = picture.pixelColor(at + QPoint(0, dy));
    nearest = std::min(nearest, std::abs(c.red() - primary.red()) +
                                    std::abs(c.green() - primary.green()) +
                                    std::abs(c.blue() - primary.blue()));
  }
  return nearest;
}

// The keyboard's ring around the orb: drawn while Tab has put the keyboard there, gone without a
// trace when it moves on, at rest and while the water moves, and the same as a fresh paint.
TEST_F(ConnectOrbBeneathTest, TheFocusMarkShowsOnlyWhileTheKeyboardIsOnTheOrb) {
  for (const TunnelState state : {TunnelState::error, TunnelState::idle}) {
    const bool still = state == TunnelState::error;
    SCOPED_TRACE(still ? "still" : "animating");
    build(state, false);
    if (HasFatalFailure() || IsSkipped()) return;
    orb->setTapAction([] {});
    auto* elsewhere = new QPushButton(QStringLiteral("elsewhere"), page);
    elsewhere->setGeometry(2, 290, 90, 30);
    elsewhere->show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    elsewhere->setFocus(Qt::TabFocusReason);
    frames(2);
    const QImage unmarked = shown();

    QTest::keyClick(elsewhere, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), orb);
    frames(2);
    const QImage marked = shown();
    // The top of the ring: 106 design units above the orb's centre at (140, 130).
    const qreal ratio = window.devicePixelRatioF();
    const QPoint top(static_cast<int>(std::lround(140 * 240.0 / 280 * ratio)),
                     static_cast<int>(std::lround((130 - 106) * 240.0 / 280 * ratio)));
    EXPECT_LE(distanceToPrimary(marked, top), 40) << "at the ring's top, scale " << ratio;
    if (still) {
      EXPECT_GT(orb_test::largestDifference(unmarked, marked), 60);
      const QString scale = ratio == 1 ? QString() : QStringLiteral("@%1").arg(ratio);
      const QString folder = QStringLiteral(FERROWYN_SCREENSHOT_DIR);
      QDir().mkpath(folder);
      EXPECT_TRUE(marked.save(folder + QStringLiteral("/orb-focus-mark%1.png").arg(scale)));
    }
    expectAsFresh("with the keyboard");
    if (HasFatalFailure()) return;

    QTest::keyClick(orb, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), elsewhere);
    frames(2);
    if (still) {
      EXPECT_LE(orb_test::largestDifference(shown(), unmarked), 2)
          << orb_test::whereDifferent(shown(), unmarked);
    } else {
      EXPECT_GT(distanceToPrimary(shown(), top), 60) << "where the ring was";
    }
    expectAsFresh("after the keyboard left");
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace ferrowyn::ui
