// Frame costs of the ink landscape at 1280 x 720 on the software raster: the cached pictures'
// build, the still picture, a frame during the reveal, and the alive frame (whole canvas, and
// the partial repaint of birds and water lines that the view does while only the phase moves);
// then the view itself through a connect's reveal and a disconnect's fade, frame by frame, from
// the settled picture it keeps.
// Run by hand: build/<preset>/bin/ferrowyn_shanshui_bench (use the release preset for figures).
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "ui/core/testing/ticker_rig.h"
#include "ui/shared/background/shanshui_background.h"
#include "ui/shared/background/shanshui_painter.h"

namespace {

using ferrowyn::ui::ShanshuiBackground;
using ferrowyn::ui::ShanshuiPainter;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const QSize kCanvas(1280, 720);
constexpr double kFrameStep = 16.0 / 12000.0;  // one 16 ms frame of the 12 s loop

struct Figures {
  double median = 0;
  double p95 = 0;
  double worst = 0;
};

Figures measure(int frames, const std::function<void(int)>& paintFrame) {
  std::vector<double> times;
  times.reserve(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    const auto start = Clock::now();
    paintFrame(i);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times[static_cast<size_t>(times.size() * 0.95)], times.back()};
}

void print(const char* name, const Figures& figures) {
  std::printf("%-44s median %6.3f ms   p95 %6.3f ms   max %6.3f ms\n", name, figures.median,
              figures.p95, figures.worst);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The window's backing store on the raster platforms.
  QImage target(kCanvas, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::black);

  std::printf("ShanshuiPainter at %dx%d, device pixel ratio 1\n", kCanvas.width(), kCanvas.height());
  // The floor of any whole-canvas frame: one opaque picture copied onto the backing store.
  QImage opaque(kCanvas, QImage::Format_RGB32);
  opaque.fill(QColor(0xE8, 0xF3, 0xEE));
  print("baseline: one opaque 1280x720 blit", measure(300, [&](int) {
          QPainter canvas(&target);
          canvas.drawImage(QPoint(0, 0), opaque);
        }));
  print("both cached pictures built (a new size)", measure(10, [&](int) {
          ShanshuiPainter fresh;
          fresh.prepare(kCanvas, 1.0);
        }));
  print("first frame at a new size, settled (c = 0)", measure(10, [&](int) {
          ShanshuiPainter fresh;
          QPainter canvas(&target);
          fresh.paint(canvas, kCanvas, 1.0, 0.0, 0.0);
        }));

  ShanshuiPainter painter;
  painter.prepare(kCanvas, 1.0);
  print("still picture, whole canvas (c = 0)", measure(300, [&](int) {
          QPainter canvas(&target);
          painter.paint(canvas, kCanvas, 1.0, 0.0, 0.0);
        }));
  print("reveal frame, whole canvas (0 < c < 1)", measure(600, [&](int i) {
          QPainter canvas(&target);
          // Strictly between the ends: a settled end would let the other picture go.
          const double t = (i % 94 + 1) / 95.0;
          painter.paint(canvas, kCanvas, 1.0, 1 - (1 - t) * (1 - t) * (1 - t), i * kFrameStep);
        }));
  print("alive frame, whole canvas (c = 1)", measure(1500, [&](int i) {
          QPainter canvas(&target);
          painter.paint(canvas, kCanvas, 1.0, 1.0, i * kFrameStep);
        }));
  const QRegion moving = ShanshuiPainter::movingArea(kCanvas);
  print("alive frame, birds and water repainted", measure(1500, [&](int i) {
          QPainter canvas(&target);
          canvas.setClipRegion(moving);
          for (const QRect& area : moving)
            painter.paint(canvas, kCanvas, 1.0, 1.0, i * kFrameStep, area);
        }));
  std::printf("repainted share of the canvas while alive: %.1f %%\n",
              100.0 * [&] {
                double area = 0;
                for (const QRect& r : moving) area += double(r.width()) * r.height();
                return area;
              }() / (kCanvas.width() * kCanvas.height()));

  // The view as the home page shows it: settled, then connected and disconnected. Each frame is
  // the tick and the repaint it asks for; frames that change nothing (while the picture a
  // transition starts with is built on the worker) are not counted.
  ferrowyn::ui::testing::TickerRig rig;
  ShanshuiBackground view(rig.ticker);
  view.resize(kCanvas);
  view.show();
  QApplication::processEvents();
  const auto transition = [&](bool active) {
    view.setActive(active);
    std::vector<double> times;
    const double to = active ? 1.0 : 0.0;
    for (int i = 0; i < 100000 && view.clarity() != to; ++i) {
      const double before = view.clarity();
      const auto start = Clock::now();
      rig.frames->advance(16ms);
      QApplication::processEvents();
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (view.clarity() != before) times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    if (times.empty()) return Figures{};
    return Figures{times[times.size() / 2], times[static_cast<size_t>(times.size() * 0.95)],
                   times.back()};
  };
  for (int round = 0; round < 3; ++round) {
    print("view: a connect's reveal frames", transition(true));
    print("view: a disconnect's fade frames", transition(false));
  }
  return 0;
}
