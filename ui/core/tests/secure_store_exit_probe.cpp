// Test helper: accepts a run of changes in the secure store in the given folder, then ends the
// process without destroying the store, as the application ends when Qt exits on a broken
// display connection: "exit" calls exit() from the event loop, "return" returns from main.
//   secure_store_exit_probe <folder> exit|return
#include <QCoreApplication>
#include <QMetaObject>
#include <cstdlib>
#include <cstring>

#include "ui/core/async/detach.h"
#include "ui/core/storage/file_secure_store.h"

namespace {

// Left alive, like the application's; held here so that a leak check finds them still in use.
QCoreApplication* app = nullptr;
ferrowyn::ui::FileSecureStore* store = nullptr;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  using ferrowyn::ui::detach;
  app = new QCoreApplication(argc, argv);
  store = new ferrowyn::ui::FileSecureStore(QString::fromLocal8Bit(argv[1]));
  // Accepted one after another, none awaited: the same key again, a removal, and then enough
  // changes that the worker is still busy with them when the process ends.
  detach(store->write(QStringLiteral("app_language"), QStringLiteral("zh")));
  detach(store->write(QStringLiteral("vpn_device_id"), QStringLiteral("device-1")));
  detach(store->write(QStringLiteral("app_language"), QStringLiteral("en")));
  detach(store->remove(QStringLiteral("vpn_device_id")));
  for (int i = 0; i < 50; ++i) {
    detach(store->write(QStringLiteral("counter"), QString::number(i)));
  }
  detach(store->write(QStringLiteral("last"), QStringLiteral("written")));
  if (std::strcmp(argv[2], "return") == 0) return 0;
  QMetaObject::invokeMethod(app, [] { std::exit(1); }, Qt::QueuedConnection);
  return app->exec();
}
