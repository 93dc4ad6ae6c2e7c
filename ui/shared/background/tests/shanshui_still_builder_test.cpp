/*
 * Checks that still pictures built on a worker equal those the painter makes in place, and that
 * results for an outdated canvas or a destroyed builder do no harm. A build is requested first;
 * its pictures reach the builder only when this thread's events are processed, so the tests either
 * pump events until they are there or wait for the worker and drain the events afterwards.
 */
#include "ui/shared/background/shanshui_still_builder.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <vector>

#include "ui/core/testing/event_loop.h"
#include "ui/shared/background/shanshui_painter.h"

namespace ferrowyn::ui {
namespace {

QImage frame(ShanshuiPainter& painter, QSize size, qreal dpr, double c) {
  QImage image((QSizeF(size) * dpr).toSize(), QImage::Format_RGB32);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::magenta);
  QPainter canvas(&image);
  painter.paint(canvas, size, dpr, c, 0.4);
  return image;
}

// Needs a build that was asked for the clear picture too; with the pale one alone the condition is
// never met.
bool builtFully(const ShanshuiStillBuilder& builder) {
  return testing::pumpUntil([&] { return !builder.pale().isNull() && !builder.clear().isNull(); });
}

TEST(ShanshuiStillBuilder, BuildsTheSamePicturesAsThePainterDoesItself) {
  struct Canvas {
    QSize size;
    qreal dpr;
  };
  // An odd size too, and a dense screen.
  for (const Canvas canvas : {Canvas{{1280, 720}, 1}, Canvas{{1001, 563}, 1}, Canvas{{640, 360}, 2}}) {
    ShanshuiStillBuilder builder;
    builder.build(canvas.size, canvas.dpr, true);
    ASSERT_TRUE(builtFully(builder));
    // The pictures are in device pixels: 640x360 at 2 gives 1280x720.
    EXPECT_EQ(builder.pale().size(), (QSizeF(canvas.size) * canvas.dpr).toSize());

    ShanshuiPainter itself;
    ShanshuiPainter handed;
    // With building off, its frames can only come from the two adopted pictures. Clarity 0.5 below
    // needs both at once.
    handed.setBuildsPictures(false);
    handed.adopt(canvas.size, canvas.dpr, false, builder.pale());
    handed.adopt(canvas.size, canvas.dpr, true, builder.clear());
    for (const double c : {0.0, 0.5, 1.0}) {
      EXPECT_EQ(frame(handed, canvas.size, canvas.dpr, c), frame(itself, canvas.size, canvas.dpr, c))
          << canvas.size.width() << "x" << canvas.size.height() << " @" << canvas.dpr << ", c " << c;
    }
  }
}

TEST(ShanshuiStillBuilder, APictureForACanvasNoLongerAskedForIsDropped) {
  ShanshuiStillBuilder builder;
  std::vector<QSize> arrived;
  // Notes the size of whatever the builder holds at each signal, so even a briefly shown 640x360
  // picture would be caught at the end.
  QObject::connect(&builder, &ShanshuiStillBuilder::built, [&] {
    arrived.push_back(builder.pale().size());
    if (!builder.clear().isNull()) arrived.push_back(builder.clear().size());
  });
  builder.build({640, 360}, 1, true);
  // Its pictures are done and on their way when the canvas changes.
  ASSERT_TRUE(ShanshuiStillBuilder::waitForBuilds(60000));
  // No events have run since the wait, so the old pictures are still undelivered. This request
  // leaves out the clear one, which means a clear picture after the drain could only be an old
  // one.
  builder.build({800, 450}, 1, false);
  testing::drainEvents();
  EXPECT_TRUE(builder.clear().isNull());
  ASSERT_TRUE(testing::pumpUntil([&] { return !builder.pale().isNull(); }));
  // Asked for later, the clear one comes for the same canvas.
  builder.build({800, 450}, 1, true);
  ASSERT_TRUE(builtFully(builder));
  ASSERT_FALSE(arrived.empty());
  for (const QSize size : arrived) EXPECT_EQ(size, QSize(800, 450));
  EXPECT_EQ(builder.size(), QSize(800, 450));
}

TEST(ShanshuiStillBuilder, ABuilderDestroyedMidBuildLeavesNothingBehind) {
  // Under ASan: the worker must neither touch the builder nor leak its pictures.
  for (int i = 0; i < 3; ++i) {
    auto builder = std::make_unique<ShanshuiStillBuilder>();
    builder->build({1280, 720}, 1, true);
    EXPECT_TRUE(builder->isBuilding());
    builder.reset();
  }
  // The wait is static, so it works with the builders already gone.
  EXPECT_TRUE(ShanshuiStillBuilder::waitForBuilds(60000));
  testing::drainEvents();
}

}  // namespace
}  // namespace ferrowyn::ui
