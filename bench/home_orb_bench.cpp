// Frame costs of the connect orb and the home page on the software raster, as a user sees them
// while connected: prints p50 / p95 / max per measure, and the idle home page's CPU time.
//   build/<preset>/bin/ferrowyn_home_orb_bench [--frames N] [--idle-seconds S]
#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "ui/core/animation/ticker.h"
#include "ui/core/lifecycle/motion_settings.h"
#include "ui/core/testing/fake_app_lifecycle.h"
#include "ui/core/testing/fake_clock.h"
#include "ui/core/testing/ticker_rig.h"
#include "ui/features/countries/data/countries_repository.h"
#include "ui/features/home/presentation/home_screen.h"
#include "ui/features/vpn/presentation/widgets/boat_water_model.h"
#include "ui/features/vpn/presentation/widgets/connect_orb.h"
#include "ui/features/vpn/presentation/widgets/connect_orb_painter.h"
#include "ui/shared/theme/app_theme.h"

namespace {

using namespace std::chrono_literals;
using namespace ferrowyn::ui;

// Wall time per frame, and the process's CPU time per frame (all threads: Qt's raster engine
// hands large blends to its thread pool), which a busy machine disturbs less. The application's
// theme, applied as the client applies it, keeps that pool to one thread.
struct Frames {
  std::vector<double> wall;
  std::vector<double> cpu;
};

double cpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void report(const char* what, Frames frames) {
  for (auto* ms : {&frames.wall, &frames.cpu}) {
    std::sort(ms->begin(), ms->end());
    auto at = [&](double q) { return (*ms)[static_cast<size_t>(q * (ms->size() - 1))]; };
    std::printf("%-58s %s n=%-4zu p50 %6.3f ms  p95 %6.3f ms  max %6.3f ms\n", what,
                ms == &frames.wall ? "wall" : "cpu ", ms->size(), at(0.5), at(0.95), ms->back());
  }
}

// Times one frame.
template <typename Frame>
void timeFrame(Frames& frames, bool keep, Frame frame) {
  QElapsedTimer timer;
  const double cpuBefore = cpuMilliseconds();
  timer.start();
  frame();
  if (!keep) return;
  frames.wall.push_back(timer.nsecsElapsed() / 1e6);
  frames.cpu.push_back(cpuMilliseconds() - cpuBefore);
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One orb update as the orb makes it: a model step of 0.04 s with the pointer stirring the
// water now and then, and a paint of the new frame at 240 x 240.
void benchOrbUpdate(int frames) {
  BoatWaterModel model;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0, 1);
  QImage canvas(240, 240, QImage::Format_ARGB32_Premultiplied);
  ConnectOrbLayers layers;
  Frames times;
  double t = 0;
  for (int i = 0; i < frames + 50; ++i) {
    timeFrame(times, i >= 50, [&] {
      if (i % 5 == 0) model.disturb(unit(random), 40 * unit(random) - 20, 0.065);
      model.step(0.04);
      t += 0.04;
      const ConnectOrbPainter painter(ConnectOrb::tintFor(TunnelState::connected), t, 1, 0, false,
                                      true, model.snapshot());
      canvas.fill(Qt::transparent);
      QPainter p(&canvas);
      painter.paint(p, QSizeF(240, 240), &layers);
    });
  }
  report("orb update (step 0.04 s + paint 240x240, connected)", times);
}

HomeScreenInputs connectedInputs() {
  HomeScreenInputs inputs;
  inputs.tunnelState = TunnelState::connected;
  inputs.connectingRegionCode = QStringLiteral("HK");
  inputs.preferredRegionCode = QStringLiteral("HK");
  inputs.membershipExpiry = QDateTime::currentDateTimeUtc().addDays(20);
  return inputs;
}

// The connected home page at 1280 x 720 in a window: each frame moves the ticker by 40 ms
// (so the orb updates every frame and the landscape's birds and water move) and lets the
// window paint what changed and flush it.
void benchConnectedPage(int frames) {
  testing::TickerRig rig;
  testing::FakeClock clock;
  CountriesRepository countries(clock, QStringLiteral("http://127.0.0.1:9"));
  HomeScreen page(countries, rig.ticker, clock, {}, connectedInputs());
  page.resize(1280, 720);
  page.show();
  QApplication::processEvents();
  rig.frames->runFor(2000ms);  // the landscape's reveal ends; it stays alive
  QApplication::processEvents();

  Frames times;
  for (int i = 0; i < frames + 20; ++i) {
    timeFrame(times, i >= 20, [&] {
      rig.frames->advance(40ms);
      QApplication::sendPostedEvents();
      QApplication::processEvents();
    });
  }
  report("connected home page 1280x720 (orb + landscape + composition)", times);
}

// The idle home page on the real 16 ms ticker for a while: the orb breathes at about 31
// updates a second, the landscape stands still.
void benchIdlePage(int seconds) {
  testing::FakeAppLifecycle lifecycle;
  SettableMotionSettings motion;
  Ticker ticker(lifecycle, motion);
  testing::FakeClock clock;
  CountriesRepository countries(clock, QStringLiteral("http://127.0.0.1:9"));
  HomeScreenInputs inputs;
  inputs.membershipExpiry = QDateTime::currentDateTimeUtc().addDays(20);
  HomeScreen page(countries, ticker, clock, {}, inputs);
  page.resize(1280, 720);
  page.show();
  QEventLoop loop;
  QTimer::singleShot(500, &loop, &QEventLoop::quit);
  loop.exec();

  const double elapsedBefore = page.orb()->elapsed();
  const double cpuBefore = cpuSeconds();
  QElapsedTimer wall;
  wall.start();
  QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
  loop.exec();
  const double wallSeconds = wall.nsecsElapsed() / 1e9;
  const double cpu = cpuSeconds() - cpuBefore;
  const double animated = page.orb()->elapsed() - elapsedBefore;
  std::printf("%-58s      %.1f ms CPU per second over %.1f s (orb animated %.1f s of it)\n",
              "idle home page 1280x720 (orb breathing, landscape still)", 1000 * cpu / wallSeconds,
              wallSeconds, animated);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int frames = 600;
  int idleSeconds = 5;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(20, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--idle-seconds") == 0) idleSeconds = std::max(1, std::atoi(argv[i + 1]));
  }
  QApplication app(argc, argv);
  applyAppTheme(app);
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) > 0)
    std::printf("machine load average %.1f on %d cores: wall figures grow with it\n", load[0],
                QThread::idealThreadCount());
  benchOrbUpdate(frames);
  benchConnectedPage(frames);
  benchIdlePage(idleSeconds);
  return 0;
}
