// The yardstick for the runner's start-up: the least a Qt Widgets program does to show a window
// of the runner's size (one QMainWindow with a QLabel at 1280 x 720). Runs until it is ended.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Bare Qt window"));
  auto* label = new QLabel(QStringLiteral("Bare Qt window"), &window);
  label->setAlignment(Qt::AlignCenter);
  window.setCentralWidget(label);
  window.setGeometry(10, 10, 1280, 720);
  window.show();
  return QApplication::exec();
}
