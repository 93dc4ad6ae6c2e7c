#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace ferrowyn::ui::testing {

// A loopback HTTP peer that accepts connections and never answers: an exchange with it waits
// until its client gives up or goes away.
class SilentServer {
 public:
  SilentServer();
  bool ok() const { return _server.isListening(); }
  QString baseUrl() const;
  // Connections accepted so far (each request opens one).
  int accepted() const { return _accepted; }

 private:
  QTcpServer _server;
  QList<QPointer<QTcpSocket>> _sockets;
  int _accepted = 0;
};

}  // namespace ferrowyn::ui::testing
