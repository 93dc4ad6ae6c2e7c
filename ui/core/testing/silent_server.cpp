/*
 * Listens on a loopback port picked by the system and holds accepted connections without reading
 * or replying.
 */
#include "ui/core/testing/silent_server.h"

#include <QHostAddress>

namespace ferrowyn::ui::testing {

SilentServer::SilentServer() {
  QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
    // One signal may stand for several waiting connections, so the queue is drained.
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
      ++_accepted;
      _sockets.append(socket);
    }
  });
  _server.listen(QHostAddress::LocalHost, 0);
}

QString SilentServer::baseUrl() const {
  return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort());
}

}  // namespace ferrowyn::ui::testing
