/*
 * Takes single-line commands over a local socket and passes them to the callback. Listen claims
 * the path, then new connections go through Accept, which hooks up their reads. A known command is
 * answered with a done line, an unknown one with a plain disconnect, and either way the connection
 * ends.
 */
#include "native/runner/window_command_server_linux.h"

#include <QLocalSocket>
#include <QPointer>

#include "native/runner/window_command_socket_linux.h"

namespace ferrowyn {
namespace {

// A command is one short line; anything longer is not ours.
constexpr qint64 kMaxLineLength = 64;

}  // namespace

WindowCommandServer::WindowCommandServer(CommandHandler on_command)
    : on_command_(std::move(on_command)) {}

WindowCommandServer::~WindowCommandServer() {
  if (server_) server_->close();
}

bool WindowCommandServer::Listen(const std::string& path) {
  const QString name = QString::fromStdString(path);
  {
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(200)) return false;  // a live window already has it
  }
  // Nobody answered within 200 ms, so a leftover file is removed; it would make listen() fail.
  QLocalServer::removeServer(name);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name)) {
    server_.reset();
    return false;
  }
  QObject::connect(server_.get(), &QLocalServer::newConnection, this, [this] { Accept(); });
  return true;
}

void WindowCommandServer::Accept() {
  while (QLocalSocket* client = server_->nextPendingConnection()) {
    QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    QPointer<QLocalSocket> guarded(client);
    QObject::connect(client, &QLocalSocket::readyRead, this, [this, guarded] {
      if (!guarded) return;
      // No full line yet: wait for more, unless over 64 bytes came without a newline.
      if (!guarded->canReadLine()) {
        if (guarded->bytesAvailable() > kMaxLineLength) guarded->disconnectFromServer();
        return;
      }
      const std::string command = guarded->readLine(kMaxLineLength).trimmed().toStdString();
      const bool known = on_command_ && on_command_(command);
      // The callback may have led to the client's deletion, so the pointer is checked again before
      // writing.
      if (!guarded) return;
      if (known) {
        guarded->write(QByteArray(kWindowCommandDone) + "\n");
        guarded->flush();
      }
      guarded->disconnectFromServer();
    });
  }
}

}  // namespace ferrowyn
