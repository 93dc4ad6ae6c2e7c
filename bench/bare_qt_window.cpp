// The yardstick for the runner's start-up: the least a Qt Widgets program does to show a window
// of the runner's size (one QMainWindow with a QLabel at 1280 x 720). Runs until it is ended.
// With --patch-frames it also repaints a patch of the orb's water band (148 x 62) at the orb's
// pace at rest, every 32 ms: what the toolkit alone costs for such frames on this machine.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QTimer>
#include <cstring>

namespace {

class Patch : public QWidget {
 public:
  using QWidget::QWidget;
  void step() {
    ++_shade;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), QColor(110 + _shade % 40, 140, 130));
  }

 private:
  int _shade = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Bare Qt window"));
  auto* label = new QLabel(QStringLiteral("Bare Qt window"), &window);
  label->setAlignment(Qt::AlignCenter);
  window.setCentralWidget(label);
  window.setGeometry(10, 10, 1280, 720);
  QTimer frames;
  if (argc > 1 && std::strcmp(argv[1], "--patch-frames") == 0) {
    auto* patch = new Patch(label);
    // Opaque, as the orb is: nothing beneath it is painted for its frames.
    patch->setAttribute(Qt::WA_OpaquePaintEvent);
    patch->setGeometry(566, 420, 148, 62);
    frames.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frames, &QTimer::timeout, patch, &Patch::step);
    frames.start(32);
  }
  window.show();
  return QApplication::exec();
}
